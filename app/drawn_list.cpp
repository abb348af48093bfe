// The list's own copy of the cells it drew. Nothing but the list writes into
// it, so whoever else draws over the list forgets it; and a field counts as
// shown only while the local console, which mirrors the caller's screen,
// still holds its bytes, so a write of the door kit's over the list (a
// warning and what it puts back) is mended at the next refresh.
#include "app/drawn_list.hpp"

#include <algorithm>
#include <array>

#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/state_reset.hpp"

namespace app {

namespace {

struct DrawnList {
    std::array<ListCell, pc::kScreenColumns * pc::kMaxScreenRows> cells{};
    std::array<bool, pc::kScreenColumns * pc::kMaxScreenRows> known{};
    std::uint8_t callerRows = 0;
};
DrawnList drawn;

bool OnTheConsole(std::uint8_t column, std::uint8_t row, std::span<const ListCell> cells) {
    if (door::doorState.localScreenOff) return true;  // the console shows its notice, not the list
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (pc::ConGetCell(static_cast<int>(column + i), row).ch != static_cast<std::uint8_t>(cells[i].ch)) return false;
    return true;
}

}  // namespace

void ForgetDrawnList() { drawn.known.fill(false); }

void NoteCallerRows(std::uint8_t rows) {
    if (rows != drawn.callerRows) ForgetDrawnList();
    drawn.callerRows = rows;
}

bool ShownAlready(std::uint8_t column, std::uint8_t row, std::span<const ListCell> cells) {
    if (column < 1 || row < 1 || row > pc::kMaxScreenRows || column - 1 + cells.size() > pc::kScreenColumns)
        return false;
    const std::size_t first = static_cast<std::size_t>(row - 1) * pc::kScreenColumns + (column - 1);
    const auto known = drawn.known.begin() + static_cast<std::ptrdiff_t>(first);
    const auto shown = drawn.cells.begin() + static_cast<std::ptrdiff_t>(first);
    const auto count = static_cast<std::ptrdiff_t>(cells.size());
    if (std::all_of(known, known + count, [](bool k) { return k; }) && std::equal(cells.begin(), cells.end(), shown) &&
        OnTheConsole(column, row, cells))
        return true;
    std::copy(cells.begin(), cells.end(), shown);
    std::fill(known, known + count, true);
    return false;
}

void ResetDrawnList() { drawn = {}; }

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetDrawnList};
}  // namespace

}  // namespace app
