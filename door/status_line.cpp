// Stand-in until the status line is built.
#include "door/status_line.hpp"

namespace door {

Elapsed ElapsedTime(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                    std::uint16_t) {
    return {0, 0, 0};
}
std::int16_t TimeLeft() { return 1; }
void UpdateStatusLine() {}
void ToggleHelpLine() {}

}  // namespace door
