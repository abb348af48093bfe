// The application's state and the door kit's below it back to what a fresh
// program has, for the tests. A module that keeps state adds its reset here.
#pragma once

namespace app {

void ResetForTests();

}  // namespace app
