/*
 * Runs the other modules' resets one after another, with the door state first; it keeps no state
 * and reports no result.
 */
#include "door/reset_for_tests.hpp"

#include "comm/port.hpp"
#include "door/local_ansi.hpp"
#include "door/multitasker.hpp"
#include "door/session_log.hpp"
#include "doorstate/state.hpp"
#include "termination/error_log.hpp"

namespace door {

void ResetForTests() {
    ResetDoorState();
    comm::InitPortLayer();
    termination::ResetErrorLog();
    ResetMultitasker();
    ClearLocalAnsiState();
    ResetSessionLog();
}

}  // namespace door
