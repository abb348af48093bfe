// Far pointers: a 16-bit segment and a 16-bit offset that stand for a block of
// the PC's memory. A driver that hands the program a far pointer (a text in
// ES:BX, a pointer inside a record) registers the block here; the program
// turns the pointer back into bytes and never reads past the block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

struct FarPointer {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    // As stored in memory: offset in the low word, segment in the high word.
    std::uint32_t Packed() const { return (std::uint32_t{segment} << 16) | offset; }
    static FarPointer Unpack(std::uint32_t value) {
        return {static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(value)};
    }
};

// Gives the block (at most 64 KiB) a segment of its own; registering the same
// block again gives the same pointer. The block must stay alive while
// pointers to it are in use.
FarPointer MakeFarPointer(const void* block, std::size_t size);

// The bytes a far pointer points at and how many of them belong to the block;
// nullptr (and 0) for a pointer into no registered block.
const std::uint8_t* FarBytes(FarPointer pointer, std::size_t& available);


}  // namespace pc
