// What the who's-online list last drew on the screens, cell by cell, so that
// a refresh writes only the fields whose cells changed: an unchanged list
// sends nothing.
#pragma once

#include <cstdint>
#include <span>

namespace app {

struct ListCell {
    char ch = 0;
    std::uint8_t foreground = 0, background = 0;
    bool operator==(const ListCell&) const = default;
};

// Forgets what the list drew, so that its next drawing writes every field:
// for whatever else writes over the list (a full redraw, a menu of its own,
// the node cursor), and when the caller's screen changed its size.
void ForgetDrawnList();
// Before a drawing: a caller's screen of another height than at the last
// drawing may have lost what it showed.
void NoteCallerRows(std::uint8_t rows);
// True when the screens show these cells from column, row on as the list drew
// them there last (and the local console still holds their bytes); otherwise
// they are noted as drawn, and the caller draws them.
bool ShownAlready(std::uint8_t column, std::uint8_t row, std::span<const ListCell> cells);

void ResetDrawnList();

}  // namespace app
