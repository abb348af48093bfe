// Tests of the list's pages: how many nodes fit, where pages start, and
// where the node cursor's keys take it.
#include "app/node_page.hpp"

#include <gtest/gtest.h>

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
