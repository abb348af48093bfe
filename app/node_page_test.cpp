// Tests of the list's pages: how many nodes fit, where pages start, and
// where the node cursor's keys take it.
#include "app/node_page.hpp"

#include <gtest/gtest.h>

#include "app/menu_bar.hpp"
#include "doorstate/state.hpp"

namespace {

TEST(NodePage, NodesPerPageFitBetweenTheListsTopAndTheMenuBar) {
    struct Case {
        int lines, startY, menuRow, lastRow, expected;
    } cases[] = {
        {9, 4, 24, 25, 9},    // nine nodes fit above the bar: one page, as always
        {32, 3, 23, 25, 10},  // rows 3 to 22
        {32, 4, 24, 25, 10},  // rows 4 to 23
        {32, 4, 23, 25, 9},   // an odd row left over stays empty
        {32, 20, 5, 25, 3},   // a bar above the list: down to the last row
        {32, 20, 5, 24, 2},
        {32, 23, 23, 25, 1},  // no room at all still shows one node
        {0, 3, 23, 25, 0},
        {99, 1, 25, 25, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::NodesPerPage(static_cast<std::uint8_t>(c.lines), static_cast<std::uint8_t>(c.startY),
                                    static_cast<std::uint8_t>(c.menuRow), static_cast<std::uint8_t>(c.lastRow)),
                  c.expected)
            << c.lines << " " << c.startY << " " << c.menuRow << " " << c.lastRow;
    }
}

// The demo's layout (STARTY 4, LIGHTBARY 23) on callers' screens of every
// height, the PC's screen as tall as the adapter's fonts let it follow.
TEST(NodePage, ATallerScreenMovesTheBarDownAndShowsMoreNodes) {
    struct Case {
        int screenRows, callerRows, lightBarY, menuRow, perPage;
    } cases[] = {
        {25, 25, 23, 23, 9},   // the layout as the sysop made it
        {25, 24, 24, 24, 10},  // the bar on the last row both screens show
        {25, 20, 23, 20, 8},   // a shorter screen: the bar moves up
        {28, 28, 23, 26, 11},  // VGA's 8x14 font: three rows more
        {43, 43, 23, 41, 18},  // EGA's 8x8 font
        {50, 50, 23, 48, 22},  // VGA's 8x8 font
        {50, 50, 24, 49, 22},  // the bar kept above the status line, an odd row spare
        {50, 50, 2, 2, 23},    // a bar above the list stays; the list goes down to the last row
    };
    for (const Case& c : cases) {
        door::doorState.screenRows = static_cast<std::uint8_t>(c.screenRows);
        const auto callerRows = static_cast<std::uint8_t>(c.callerRows);
        const std::uint8_t menuRow = app::MenuRowFor(static_cast<std::uint8_t>(c.lightBarY), 4, callerRows);
        EXPECT_EQ(menuRow, c.menuRow) << c.screenRows << " rows, LIGHTBARY " << c.lightBarY;
        EXPECT_EQ(app::NodesPerPage(32, 4, menuRow, callerRows), c.perPage)
            << c.screenRows << " rows, LIGHTBARY " << c.lightBarY;
    }
    door::doorState.screenRows = 25;
}

TEST(NodePage, PagesStartEveryPageSize) {
    EXPECT_EQ(app::PageStartOf(1, 10), 1);
    EXPECT_EQ(app::PageStartOf(10, 10), 1);
    EXPECT_EQ(app::PageStartOf(11, 10), 11);
    EXPECT_EQ(app::PageStartOf(27, 10), 21);
    EXPECT_EQ(app::PageStartOf(99, 9), 91);
}

TEST(NodePage, CursorKeysMoveByNodeAndByPageWithinOneToLines) {
    struct Case {
        int node;
        char key;
        int expected;
    } cases[] = {
        {1, '8', 1},   {1, '2', 2},   {32, '2', 32},  {10, '2', 11},  // past the page's last node
        {11, '8', 10}, {5, '3', 15},  {27, '3', 32},  {27, '9', 17},  {5, '9', 1},
        {17, '7', 1},  {3, '1', 32},  {5, '5', 5},    {5, 'x', 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::NodeCursorTarget(static_cast<std::uint8_t>(c.node), c.key, 32, 10), c.expected)
            << c.node << " " << c.key;
}

}  // namespace
