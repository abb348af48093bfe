// Stand-in door start-up.
#include "door/start.hpp"

#include "door/state.hpp"
#include "dropfile/control_file.hpp"
#include "dropfile/drop_file.hpp"

namespace door {

void InitDoorKit() {}
void StartDoor(std::string_view controlFileName) {
    doorState.savedExitProc = pc::ExitProcedure();
    pc::SetExitProcedure(DoorExitHook);
    dropfile::ReadDoorControlFile(controlFileName);
    dropfile::ReadDropFile(doorState.bbsType);
}
void OpenCallerPort() {}
void CloseCallerPort() {}
void DoorExitHook() { pc::SetExitProcedure(doorState.savedExitProc); }

}  // namespace door
