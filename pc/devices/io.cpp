// The I/O bus: which device model answers a port, and interrupt delivery
// after every access.
#include "pc/devices/io.hpp"

#include <array>

#include "pc/devices/internal/io_bus.hpp"
#include "pc/machine/cpu.hpp"
#include "pc/machine/pic8259.hpp"
#include "pc/machine/state_reset.hpp"
#include "pc/devices/uart8250.hpp"

namespace pc {
namespace io_detail {
Bus bus;
}  // namespace io_detail

namespace {

using io_detail::bus;
using io_detail::kMapped;
using io_detail::kPic;
using io_detail::kUart;
using io_detail::Mapping;
constexpr std::uint8_t kNone = 0;

std::uint8_t NoRead(std::uint16_t, void*) { return 0xFF; }
void NoWrite(std::uint16_t, std::uint8_t, void*) {}
std::uint8_t ReadPic(std::uint16_t port, void*) { return PicRead(port); }
void WritePic(std::uint16_t port, std::uint8_t value, void*) { PicWrite(port, value); }

// Until the bus is built every port routes to these: the first access builds
// it and is then made again.
std::uint8_t BuildAndRead(std::uint16_t port, void*) {
    ResetIo();
    return PortIn(port);
}
void BuildAndWrite(std::uint16_t port, std::uint8_t value, void*) {
    ResetIo();
    PortOut(port, value);
}

std::uint8_t PicRoute(std::uint16_t port) {
    switch (port) {
        case 0x20: return kPic;
        case 0x21: return kPic + 1;
        case 0xA0: return kPic + 2;
        case 0xA1: return kPic + 3;
        default: return kNone;
    }
}

// The route of a port: mappings first, then the controllers, then the UARTs.
std::uint8_t SearchRoute(std::uint16_t port) {
    for (int i = 0; i < bus.mappingCount; ++i) {
        const Mapping& m = bus.mappings[static_cast<std::size_t>(i)];
        if (port >= m.first && port - m.first < m.count) return static_cast<std::uint8_t>(kMapped + i);
    }
    if (std::uint8_t pic = PicRoute(port)) return pic;
    int reg = 0;
    int uart = Uart8250Find(port, reg);
    if (uart >= 0) return static_cast<std::uint8_t>(kUart + uart * 8 + reg);
    return kNone;
}

}  // namespace

void io_detail::BuildRoutes() {
    auto& devices = bus.devices;
    devices.fill(PortDevice{NoRead, NoWrite, nullptr});
    for (int c = 0; c < 4; ++c) devices[static_cast<std::size_t>(kPic + c)] = PortDevice{ReadPic, WritePic, nullptr};
    for (int i = 0; i < bus.mappingCount; ++i) {
        const Mapping& m = bus.mappings[static_cast<std::size_t>(i)];
        devices[static_cast<std::size_t>(kMapped + i)] =
            PortDevice{m.reader != nullptr ? m.reader : NoRead, m.writer != nullptr ? m.writer : NoWrite, m.context};
    }
    for (int u = 0; u < kUartCount; ++u)
        for (int reg = 0; reg < 8; ++reg)
            devices[static_cast<std::size_t>(kUart + u * 8 + reg)] = Uart8250Register(u, reg);
    for (std::uint16_t port = 0; port < io_detail::kRoutedPorts; ++port)
        io_detail::routes[port] = &devices[SearchRoute(port)];
}

void io_detail::EnsureBuilt() {
    if (!bus.built) ResetIo();
}

namespace {

using io_detail::BuildRoutes;
using io_detail::EnsureBuilt;

const PortDevice& DeviceAbove(std::uint16_t port) {
    EnsureBuilt();
    return bus.devices[SearchRoute(port)];
}

constexpr PortDevice kUnbuilt{BuildAndRead, BuildAndWrite, nullptr};

}  // namespace

namespace io_detail {

std::array<const PortDevice*, kRoutedPorts> routes;

namespace {
// Filled as the program starts rather than written into its data, where
// every pointer would take a relocation record to load.
const bool routesFilled = [] {
    routes.fill(&kUnbuilt);
    return true;
}();

// Built again at once, so that a request latched before the first port
// access stays. (No driver keeps a binding across the reset: theirs start
// again too.)
const StateReset reset{StateOwner::Machine, [] {
    bus = Bus{};
    ResetIo();
}};
}  // namespace

std::uint8_t PortInAbove(std::uint16_t port) {
    const PortDevice& device = DeviceAbove(port);
    const std::uint8_t value = device.reader(port, device.context);
    AfterAccess();
    return value;
}

void PortOutAbove(std::uint16_t port, std::uint8_t value) {
    const PortDevice& device = DeviceAbove(port);
    device.writer(port, value, device.context);
    AfterAccess();
}

}  // namespace io_detail

Uart8250* Uart8250At(std::uint16_t base) {
    EnsureBuilt();
    int reg = 0;
    const int uart = Uart8250Find(base, reg);
    if (uart < 0 || reg != 0) return nullptr;
    const std::uint8_t first = static_cast<std::uint8_t>(kUart + uart * 8);
    for (std::uint16_t r = 0; r < 8; ++r)
        if (SearchRoute(static_cast<std::uint16_t>(base + r)) != first + r) return nullptr;
    return &uart_detail::Accessed(*static_cast<Uart8250*>(bus.devices[first].context));
}

void ResetIo() {
    bus.built = true;
    bus.mappingCount = 0;
    ResetPics();
    ResetUarts();
    BuildRoutes();
}

}  // namespace pc
