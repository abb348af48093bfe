// The who's-online list: two rows per node, every position, width and
// colour from quellix.ctl; and the class-colouring writers.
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

// False when the BBS's files cannot be read: the rows not yet drawn keep
// what they showed, and the settings stay as they were.
bool DrawNodeList(bool withScreenFile);
void WriteClassColoured(std::uint8_t column, std::uint8_t row, std::string_view text);
void WriteField(std::uint8_t column, std::uint8_t row, std::string_view text, std::uint8_t width);
void ApplySemaphores(std::uint8_t node);
// The idle texts of a node without a caller: its semaphore rules, and the
// handle "DOWN" unless a rule changed its activity text.
void ApplyIdleRules(std::uint8_t node);

// The speed as the list shows it: digits padded with zeros to five (288 is
// 28800), or the LOCAL text for 0.
Text SpeedText(std::uint16_t speed);

// How many bytes of a field of the given width fit on the screen from this
// position: nothing is written past column 80 or the screen's last row.
std::uint8_t VisibleWidth(std::uint8_t column, std::uint8_t row, std::uint8_t width);

void ResetNodeList();

}  // namespace app
