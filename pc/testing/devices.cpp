// The devices as tests see and rig them, through their internals.
#include "pc/testing/devices.hpp"

#include "pc/devices/internal/fossil_driver_state.hpp"
#include "pc/devices/internal/io_bus.hpp"
#include "pc/machine/pic8259.hpp"

namespace pc {

// Gives tests direct access to the devices' internal records: it copies out controller registers,
// UART places and port speeds, and edits the bus's mapping table. A change to that table takes
// effect through BuildRoutes, which follows each edit. A controller number other than 1 reads the
// master.
PicRegisters PicState(int controller) {
    const pic_detail::Pic& pic = controller == 1 ? pic_detail::slave : pic_detail::master;
    return PicRegisters{pic.imr, pic.irr, pic.isr};
}

UartPlacement Uart8250Placement(int index) {
    if (index < 0 || index >= kUartCount) return UartPlacement{0, 0};
    return uart_detail::uarts[static_cast<std::size_t>(index)].place;
}

using io_detail::bus;
using io_detail::BuildRoutes;
using io_detail::EnsureBuilt;
using io_detail::kMaxMappings;
using io_detail::Mapping;

void MapPorts(std::uint16_t first, std::uint16_t count, PortReader reader, PortWriter writer,
              void* context) {
    EnsureBuilt();
    // An earlier mapping with the same first port is replaced, not doubled. It goes before the
    // capacity check, so replacing works in a full table.
    UnmapPorts(first);
    if (bus.mappingCount >= kMaxMappings) return;
    bus.mappings[static_cast<std::size_t>(bus.mappingCount++)] = Mapping{first, count, reader, writer, context};
    BuildRoutes();
}

void UnmapPorts(std::uint16_t first) {
    for (int i = 0; i < bus.mappingCount; ++i) {
        if (bus.mappings[static_cast<std::size_t>(i)].first == first) {
            // Later entries move down one place, which keeps the table gapless and in its order.
            for (int j = i + 1; j < bus.mappingCount; ++j)
                bus.mappings[static_cast<std::size_t>(j - 1)] = bus.mappings[static_cast<std::size_t>(j)];
            --bus.mappingCount;
            BuildRoutes();
            return;
        }
    }
}

long FossilPortSpeed(int port) {
    return port >= 0 && port < fossil_detail::kPorts ? fossil_detail::driver.ports[port].speed : 0;
}

}  // namespace pc
