// The who's-online list.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "app/app_settings.hpp"

namespace app {

struct NodeView {
    Text status;  // "USER" or "DOWN"
    Text handle;
};
extern std::array<NodeView, kNodeSlots> nodeViews;

void DrawNodeList(bool withScreenFile);
void WriteClassColoured(std::uint8_t column, std::uint8_t row, std::string_view text);
void WriteField(std::uint8_t column, std::uint8_t row, std::string_view text, std::uint8_t width);
void ApplySemaphores(std::uint8_t node);

}  // namespace app
