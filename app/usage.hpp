// --help and --version: what a sysop types first, answered before the door
// starts a call.
#pragma once

namespace app {

// Prints the usage (--help, -h) or the version (--version) on standard
// output when the first argument asks for it; true when it did.
bool AnswerUsageQuestion(int argc, char** argv);

}  // namespace app
