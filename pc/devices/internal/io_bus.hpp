// Inside the I/O bus (internal to pc/devices and the test support): the
// devices it routes to and the extra mappings that come first.
#pragma once

#include <array>
#include <cstdint>

#include "pc/devices/io.hpp"
#include "pc/devices/uart8250.hpp"

namespace pc::io_detail {

constexpr int kMaxMappings = 8;

struct Mapping {
    std::uint16_t first;
    std::uint16_t count;
    PortReader reader;
    PortWriter writer;
    void* context;
};

// A route numbers a device: none (0), a controller port (kPic + 0..3), a
// mapping (kMapped + its index) or a UART register (kUart + UART * 8 +
// register).
constexpr std::uint8_t kPic = 1, kMapped = 8, kUart = 32, kRouteCount = kUart + 8 * kUartCount;

struct Bus {
    bool built;
    int mappingCount;
    std::array<Mapping, kMaxMappings> mappings;
    std::array<PortDevice, kRouteCount> devices;
};
extern Bus bus;

// After the mappings changed: every port's route found again.
void BuildRoutes();
// The bus in its start state unless the first access built it already.
void EnsureBuilt();

}  // namespace pc::io_detail
