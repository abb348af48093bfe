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

struct Bus {
    bool built;
    int mappingCount;
    std::array<Mapping, kMaxMappings> mappings;
};

Bus bus;

void EnsureBuilt() {
    if (!bus.built) ResetIo();
}

const Mapping* FindMapping(std::uint16_t port) {
    for (int i = 0; i < bus.mappingCount; ++i) {
        const Mapping& m = bus.mappings[static_cast<std::size_t>(i)];
        if (port >= m.first && port - m.first < m.count) return &m;
    }
    return nullptr;
}

bool IsPicPort(std::uint16_t port) { return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1; }

int FindUart(std::uint16_t port, int& reg) { return Uart8250Find(port, reg); }

std::uint8_t Read(std::uint16_t port) {
    if (const Mapping* m = FindMapping(port)) return m->reader != nullptr ? m->reader(port, m->context) : 0xFF;
    if (IsPicPort(port)) return PicRead(port);
    int reg = 0;
    int uart = FindUart(port, reg);
    if (uart >= 0) return Uart8250Read(uart, reg);
    return 0xFF;
}

void Write(std::uint16_t port, std::uint8_t value) {
    if (const Mapping* m = FindMapping(port)) {
        if (m->writer != nullptr) m->writer(port, value, m->context);
        return;
    }
    if (IsPicPort(port)) return PicWrite(port, value);
    int reg = 0;
    int uart = FindUart(port, reg);
    if (uart >= 0) Uart8250Write(uart, reg, value);
}

}  // namespace

std::uint8_t PortIn(std::uint16_t port) {
    EnsureBuilt();
    std::uint8_t value = Read(port);
    DeliverInterrupts();
    return value;
}

void PortOut(std::uint16_t port, std::uint8_t value) {
    EnsureBuilt();
    Write(port, value);
    DeliverInterrupts();
}

void MapPorts(std::uint16_t first, std::uint16_t count, PortReader reader, PortWriter writer,
              void* context) {
    EnsureBuilt();
    UnmapPorts(first);
    if (bus.mappingCount >= kMaxMappings) return;
    bus.mappings[static_cast<std::size_t>(bus.mappingCount++)] = Mapping{first, count, reader, writer, context};
}

void UnmapPorts(std::uint16_t first) {
    for (int i = 0; i < bus.mappingCount; ++i) {
        if (bus.mappings[static_cast<std::size_t>(i)].first == first) {
            for (int j = i + 1; j < bus.mappingCount; ++j)
                bus.mappings[static_cast<std::size_t>(j - 1)] = bus.mappings[static_cast<std::size_t>(j)];
            --bus.mappingCount;
            return;
        }
    }
}

void ResetIo() {
    bus.built = true;
    bus.mappingCount = 0;
    ResetPics();
    ResetUarts();
    SetInterruptSource(PicAcknowledge);
}

}  // namespace pc
