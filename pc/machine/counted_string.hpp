// CountedString: a text of at most N bytes, held as a length byte and the bytes,
// as every text of the program is. Assigning a longer text cuts it at N.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

template <std::size_t N>
struct CountedString {
    static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 bytes");

    std::uint8_t length = 0;
    std::array<char, N> bytes{};

    constexpr CountedString() = default;
    constexpr CountedString(std::string_view text) { Assign(text); }
    constexpr CountedString(const char* text) { Assign(std::string_view(text)); }
    template <std::size_t M>
    constexpr CountedString(const CountedString<M>& other) { Assign(other.view()); }

    constexpr void Assign(std::string_view text) {
        length = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
        for (std::size_t i = 0; i < length; ++i) bytes[i] = text[i];
    }
    constexpr std::size_t size() const { return length; }
    constexpr bool empty() const { return length == 0; }
    static constexpr std::size_t capacity() { return N; }
    constexpr std::string_view view() const { return {bytes.data(), length}; }
    constexpr operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    // 0-based access to the stored bytes.
    constexpr char& operator[](std::size_t i) { return bytes[i]; }
    constexpr char operator[](std::size_t i) const { return bytes[i]; }
    constexpr const char* begin() const { return bytes.data(); }
    constexpr const char* end() const { return bytes.data() + length; }

    // Appending past the capacity drops what does not fit.
    constexpr CountedString& operator+=(std::string_view text) {
        for (char c : text) {
            if (length >= N) break;
            bytes[length++] = c;
        }
        return *this;
    }
    constexpr CountedString& operator+=(char c) {
        if (length < N) bytes[length++] = c;
        return *this;
    }
    constexpr void Truncate(std::size_t newLength) {
        if (newLength < length) length = static_cast<std::uint8_t>(newLength);
    }
    constexpr void Clear() { length = 0; }

    friend constexpr bool operator==(const CountedString& a, std::string_view b) {
        return a.view() == b;
    }
    template <std::size_t M>
    friend constexpr bool operator==(const CountedString& a, const CountedString<M>& b) {
        return a.view() == b.view();
    }
};

template <std::size_t N>
CountedString<N> operator+(CountedString<N> a, std::string_view b) {
    a += b;
    return a;
}

using Text = CountedString<255>;

}  // namespace pc
