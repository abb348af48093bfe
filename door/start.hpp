// Door start-up and its exit hook.
#pragma once

#include <string_view>

namespace door {

// Module initialisation of the kit, before the main routine.
void InitDoorKit();
void StartDoor(std::string_view controlFileName);
void DoorExitHook();

}  // namespace door
