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
// space (below 400h); higher ports are searched. A route is kNone, a
// mapping (kMapped + its index), a controller port (kPic + 0..3) or a UART
// register (kUart + UART * 8 + register).
constexpr std::uint16_t kRoutedPorts = 0x400;
constexpr std::uint8_t kNone = 0, kPic = 1, kMapped = 8, kUart = 32;

struct Bus {
    bool built;
    int mappingCount;
    std::array<Mapping, kMaxMappings> mappings;
    std::array<std::uint8_t, kRoutedPorts> routes;
};

Bus bus;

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
    for (std::uint16_t port = 0; port < kRoutedPorts; ++port) bus.routes[port] = SearchRoute(port);
}

void EnsureBuilt() {
    if (!bus.built) ResetIo();
}

std::uint8_t Route(std::uint16_t port) { return port < kRoutedPorts ? bus.routes[port] : SearchRoute(port); }

const Mapping& MappingOf(std::uint8_t route) { return bus.mappings[static_cast<std::size_t>(route - kMapped)]; }

std::uint8_t Read(std::uint16_t port) {
    const std::uint8_t route = Route(port);
    if (route >= kUart) return Uart8250Read((route - kUart) >> 3, route & 7);
    if (route >= kMapped) {
        const Mapping& m = MappingOf(route);
        return m.reader != nullptr ? m.reader(port, m.context) : 0xFF;
    }
    if (route != kNone) return PicRead(port);
    return 0xFF;
}

void Write(std::uint16_t port, std::uint8_t value) {
    const std::uint8_t route = Route(port);
    if (route >= kUart) return Uart8250Write((route - kUart) >> 3, route & 7, value);
    if (route >= kMapped) {
        const Mapping& m = MappingOf(route);
        if (m.writer != nullptr) m.writer(port, value, m.context);
        return;
    }
    if (route != kNone) PicWrite(port, value);
}

// Every access is a delivery point; the controllers' request lines say
// whether there is anything to deliver.
void AfterAccess() {
    if (PicRequestPending()) DeliverInterrupts();
}

}  // namespace

std::uint8_t PortIn(std::uint16_t port) {
    EnsureBuilt();
    std::uint8_t value = Read(port);
    AfterAccess();
    return value;
}

void PortOut(std::uint16_t port, std::uint8_t value) {
    EnsureBuilt();
    Write(port, value);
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
