// A fixed ring of bytes for the host lines' and the drivers' input and output: no allocation,
// a capacity below its size for tests of back-pressure, and the free and
// queued spans handed out whole so the host reads and writes in large calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace pc {

template <std::size_t N>
struct ByteQueue {
    std::array<char, N> bytes;
    std::size_t start;
    std::size_t count;
    std::size_t capacity = N;  // <= N

    void Clear() { start = count = 0; }
    std::size_t Room() const { return count >= capacity ? 0 : capacity - count; }
    // Contiguous free space after the queued bytes.
    std::size_t TailSpan(char*& where) {
        if (count == 0) start = 0;
        std::size_t end = (start + count) % N;
        std::size_t span = end >= start ? N - end : start - end;
        where = &bytes[end];
        return span < Room() ? span : Room();
    }
    // The queued bytes as one or two contiguous parts (the second may be empty).
    void Parts(const char*& first, std::size_t& firstSize, const char*& second, std::size_t& secondSize) const {
        firstSize = N - start < count ? N - start : count;
        first = &bytes[start];
        second = &bytes[0];
        secondSize = count - firstSize;
    }
    void Append(const char* data, std::size_t size) {
        std::size_t end = start + count;
        if (end >= N) end -= N;
        if (size == 1) {  // the usual case: a driver hands over one byte
            bytes[end] = *data;
            ++count;
            return;
        }
        std::size_t first = N - end < size ? N - end : size;
        std::memcpy(&bytes[end], data, first);
        if (size > first) std::memcpy(&bytes[0], data + first, size - first);
        count += size;
    }
    std::size_t Take(char* out, std::size_t size) {
        std::size_t n = size < count ? size : count;
        for (std::size_t i = 0; i < n; ++i) out[i] = bytes[(start + i) % N];
        Drop(n);
        return n;
    }
    void Drop(std::size_t n) {
        start = (start + n) % N;
        count -= n;
        if (count == 0) start = 0;
    }
};

}  // namespace pc
