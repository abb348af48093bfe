// Stand-in until multitasker detection is built.
#include "door/multitasker.hpp"

#include "pc/machine.hpp"

namespace door {

void DetectMultitasker() {}
void EnableDesqviewApi() {}
void ReleaseTimeSlice() { pc::HostWait(10); }
void ReportMultitasker(std::string_view) {}

}  // namespace door
