// The door kit's state back to what a fresh program has, for the tests: the
// door state, the port layer, the exit procedure and every door module. A
// module that keeps state adds its reset here, so no fixture can miss it.
#pragma once

namespace door {

void ResetForTests();

}  // namespace door
