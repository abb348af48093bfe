// The door kit's global record.
#include "doorstate/state.hpp"
#include "pc/machine/state_reset.hpp"

namespace door {

DoorState doorState;

void ResetDoorState() { doorState = DoorState{}; }

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetDoorState};
}  // namespace

}  // namespace door
