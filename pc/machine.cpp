// Stand-in: the machine start-up and the host wait until they are built.
#include "pc/machine.hpp"

#include "pc/dos.hpp"
#include "pc/runtime.hpp"

namespace pc {

void StartMachine(int argc, char** argv) {
    InstallRuntimeHandlers();
    SetCommandLine(argc, argv);
}
void HostWait(std::int32_t) {}
std::uint64_t MonotonicMs() { return 0; }
void AddWaitSource(int, short, WaitHandler, void*) {}
void RemoveWaitSource(int) {}
void AddFlushHandler(FlushHandler) {}
void StartTestMachine() {
    ResetRuntime();
    SetHaltThrows(true);
}
void SetTestClock(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {}
void AdvanceTestClock(std::uint32_t) {}
bool OnTestMachine() { return true; }
std::string TestDirectory() { return "."; }

}  // namespace pc
