// The door kit's global record.
#include "doorstate/state.hpp"

namespace door {

DoorState doorState;

void ResetDoorState() { doorState = DoorState{}; }

}  // namespace door
