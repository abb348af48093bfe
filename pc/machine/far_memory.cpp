// The table of memory blocks that far pointers stand for.
#include "pc/machine/far_memory.hpp"

#include <array>

#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

// Slot n answers to segment A100h + n, so the 32 slots cover A100h to A11Fh.
constexpr std::uint16_t kFirstSegment = 0xA100;
constexpr std::size_t kBlocks = 32;

struct FarBlock {
    const std::uint8_t* base;
    std::size_t size;
};

struct FarMemory {
    std::array<FarBlock, kBlocks> blocks;
    std::size_t next;  // the slot the next new block takes, oldest first
};
FarMemory farMemory{};
const StateReset reset{StateOwner::Machine, [] { farMemory = FarMemory{}; }};

std::uint16_t SegmentOf(std::size_t slot) { return static_cast<std::uint16_t>(kFirstSegment + slot); }

}  // namespace

FarPointer MakeFarPointer(const void* block, std::size_t size) {
    auto* base = static_cast<const std::uint8_t*>(block);
    // A 16-bit offset reaches at most FFFFh, so bytes past 64 KiB could not be addressed.
    if (size > 0x10000) size = 0x10000;
    for (std::size_t slot = 0; slot < kBlocks; ++slot) {
        if (farMemory.blocks[slot].base == base) {
            // The segment stays, but the new size replaces the old one for pointers already handed
            // out too.
            farMemory.blocks[slot].size = size;
            return {SegmentOf(slot), 0};
        }
    }
    // Slots are reused in turn: the 33rd distinct block takes slot 0, and older pointers with
    // segment A100h then lead to the new block.
    std::size_t slot = farMemory.next;
    farMemory.next = (farMemory.next + 1) % kBlocks;
    farMemory.blocks[slot] = {base, size};
    return {SegmentOf(slot), 0};
}

const std::uint8_t* FarBytes(FarPointer pointer, std::size_t& available) {
    available = 0;
    if (pointer.segment < kFirstSegment || pointer.segment >= kFirstSegment + kBlocks) return nullptr;
    const FarBlock& block = farMemory.blocks[pointer.segment - kFirstSegment];
    if (block.base == nullptr || pointer.offset >= block.size) return nullptr;
    // In a 16-byte block, offset 10 leaves 6 bytes and offset 16 is refused above.
    available = block.size - pointer.offset;
    return block.base + pointer.offset;
}

}  // namespace pc
