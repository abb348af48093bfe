// The FOSSIL driver's state (internal to pc/devices and the test support).
#pragma once

#include <array>
#include <cstddef>

#include "pc/devices/driver_line.hpp"

namespace pc::fossil_detail {

constexpr int kPorts = 4;

struct FossilPort {
    DriverLine link;
    // Function 05h took the port out of service until the next 04h. Until
    // then a port with a line is in service, as the BBS left it.
    bool deinitialised;
    bool active;  // in service and attached to its line
    std::uint8_t lineCode;  // the last AL of function 00h
    long speed;
};

struct FossilDriver {
    std::array<FossilPort, kPorts> ports;
    std::array<char, 256> identification;  // zero-terminated
    std::size_t identificationLength;
    bool bnu;
    bool slowLines;    // QUELLIX_FOSSIL_SLOW: the 300, 600 and 1200 codes mean those speeds
    long lockedSpeed;  // QUELLIX_FOSSIL_LOCK: function 00h leaves the speed alone; 0 = not locked
};
extern FossilDriver driver;

}  // namespace pc::fossil_detail
