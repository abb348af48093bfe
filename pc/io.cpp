// The I/O bus: which device model answers a port, and interrupt delivery
// after every access.
#include "pc/io.hpp"

#include <array>

#include "pc/cpu.hpp"
#include "pc/pic8259.hpp"
#include "pc/uart8250.hpp"

namespace pc {
namespace {

constexpr int kMaxMappings = 8;

struct Mapping {
    std::uint16_t first;
    std::uint16_t count;
    PortReader reader;
    PortWriter writer;
    void* context;
};

// Who answers a port, looked up in one step for the ports of a PC's I/O
// space (below 400h); higher ports are searched. A route numbers a device:
// kNone, a controller port (kPic + 0..3), a mapping (kMapped + its index)
// or a UART register (kUart + UART * 8 + register).
constexpr std::uint16_t kRoutedPorts = 0x400;
constexpr std::uint8_t kNone = 0, kPic = 1, kMapped = 8, kUart = 32, kRouteCount = kUart + 8 * kUartCount;

struct Device {
    PortReader reader;
    PortWriter writer;
    void* context;
};

struct Bus {
    bool built;
    int mappingCount;
    std::array<Mapping, kMaxMappings> mappings;
    std::array<std::uint8_t, kRoutedPorts> routes;
    std::array<Device, kRouteCount> devices;
};

Bus bus;

std::uint8_t NoRead(std::uint16_t, void*) { return 0xFF; }
void NoWrite(std::uint16_t, std::uint8_t, void*) {}
std::uint8_t ReadPic(std::uint16_t port, void*) { return PicRead(port); }
void WritePic(std::uint16_t port, std::uint8_t value, void*) { PicWrite(port, value); }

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

void BuildRoutes() {
    bus.devices.fill(Device{NoRead, NoWrite, nullptr});
    for (int c = 0; c < 4; ++c) bus.devices[static_cast<std::size_t>(kPic + c)] = Device{ReadPic, WritePic, nullptr};
    for (int i = 0; i < bus.mappingCount; ++i) {
        const Mapping& m = bus.mappings[static_cast<std::size_t>(i)];
        bus.devices[static_cast<std::size_t>(kMapped + i)] =
            Device{m.reader != nullptr ? m.reader : NoRead, m.writer != nullptr ? m.writer : NoWrite, m.context};
    }
    for (int u = 0; u < kUartCount; ++u)
        for (int reg = 0; reg < 8; ++reg)
            bus.devices[static_cast<std::size_t>(kUart + u * 8 + reg)] =
                Device{Uart8250PortRead, Uart8250PortWrite, Uart8250Device(u)};
    for (std::uint16_t port = 0; port < kRoutedPorts; ++port) bus.routes[port] = SearchRoute(port);
}

void EnsureBuilt() {
    if (!bus.built) ResetIo();
}

const Device& DeviceAt(std::uint16_t port) {
    return bus.devices[port < kRoutedPorts ? bus.routes[port] : SearchRoute(port)];
}

// Every access is a delivery point; the controllers' request lines say
// whether there is anything to deliver.
void AfterAccess() {
    if (PicRequestPending()) DeliverInterrupts();
}

}  // namespace

std::uint8_t PortIn(std::uint16_t port) {
    EnsureBuilt();
    const Device& device = DeviceAt(port);
    const std::uint8_t value = device.reader(port, device.context);
    AfterAccess();
    return value;
}

void PortOut(std::uint16_t port, std::uint8_t value) {
    EnsureBuilt();
    const Device& device = DeviceAt(port);
    device.writer(port, value, device.context);
    AfterAccess();
}

void MapPorts(std::uint16_t first, std::uint16_t count, PortReader reader, PortWriter writer,
              void* context) {
    EnsureBuilt();
    UnmapPorts(first);
    if (bus.mappingCount >= kMaxMappings) return;
    bus.mappings[static_cast<std::size_t>(bus.mappingCount++)] = Mapping{first, count, reader, writer, context};
    BuildRoutes();
}

void UnmapPorts(std::uint16_t first) {
    for (int i = 0; i < bus.mappingCount; ++i) {
        if (bus.mappings[static_cast<std::size_t>(i)].first == first) {
            for (int j = i + 1; j < bus.mappingCount; ++j)
                bus.mappings[static_cast<std::size_t>(j - 1)] = bus.mappings[static_cast<std::size_t>(j)];
            --bus.mappingCount;
            BuildRoutes();
            return;
        }
    }
}

void ResetIo() {
    bus.built = true;
    bus.mappingCount = 0;
    ResetPics();
    ResetUarts();
    BuildRoutes();
    SetInterruptSource(PicAcknowledge);
}

}  // namespace pc
