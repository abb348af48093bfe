// The door kit's global record.
#include "door/state.hpp"

namespace door {

DoorState doorState;

void ResetDoorState() { doorState = DoorState{}; }

}  // namespace door
