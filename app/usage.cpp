/*
 * Answers a first argument of --help, -h or --version on standard output and reports by its result
 * whether it did; whatever stands in later arguments is not looked at.
 */
#include "app/usage.hpp"

#include <cstdio>
#include <cstring>

namespace app {
namespace {

constexpr const char* kUsage =
    "Usage: quellix [switch]...\n"
    "Who's online on a multi-node BBS: a door the BBS starts in the door directory\n"
    "for one caller (see quellix(1)). Switches start with / in either case:\n"
    "  /Nn    the node number, 1 to 255 (1 by default)\n"
    "  /NFREE the first node from 1 to LINES that no other QUELLIX runs on\n"
    "  /Pdir  the directory of the drop file (the door directory by default)\n"
    "  /Cn    the caller's COM port\n"
    "  /Bn    a locked port speed\n"
    "  /L     the local logon: the door asks at the console for the caller's name\n"
    "  /F /H  a local system-maintenance run\n"
    "  /Mxy   read quellixxy.ini instead of quellix.ini\n"
    "  /R     RIP screens in a local run\n"
    "  /V     the local screen off\n"
    "  /W     keep giving time slices to the network while waiting\n"
    "  --who [--json]  who is online now, as text or JSON, outside a call\n"
    "  --help      this text\n"
    "  --version   the version\n";

}  // namespace

bool AnswerUsageQuestion(int argc, char** argv) {
    // Without arguments argv[1] is a null pointer, which strcmp must not be given.
    if (argc < 2) return false;
    const char* first = argv[1];
    // The match is exact, so --HELP is not answered, though the slash switches take either case.
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return true;
    }
    if (std::strcmp(first, "--version") == 0) {
        // QUELLIX_VERSION has to be a string literal, as the compiler joins it to the text before
        // it.
        std::puts("quellix " QUELLIX_VERSION);
        return true;
    }
    return false;
}

}  // namespace app
