// Tests of the presence file: kept fresh by its door, stale once left behind.
#include "app/presence.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/app_state.hpp"
#include "app/node_texts.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

class Presence : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        app::appState.presenceFileName = "whoruns.2";
    }
    static void Age(const char* name, std::chrono::seconds age) {
        std::filesystem::last_write_time(name, std::filesystem::file_time_type::clock::now() - age);
    }
};

// A file its door stopped writing counts as no door: a crash, or a share
// that was away when the door ended, left it.
TEST_F(Presence, OnlyAFreshFileShowsARunningDoor) {
    const struct {
        std::chrono::seconds age;
        bool running;
    } cases[] = {{std::chrono::seconds(0), true},
                 {std::chrono::seconds(app::kPresenceStaleSeconds - 5), true},
                 {std::chrono::seconds(app::kPresenceStaleSeconds + 5), false},
                 {std::chrono::hours(24), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age.count());
        std::ofstream("whoruns.1");
        Age("whoruns.1", c.age);
        EXPECT_EQ(app::PresenceFileThere(1), c.running);
    }
}

TEST_F(Presence, TheRunningDoorWritesItsFileAgainWhenDue) {
    std::ofstream("whoruns.2");
    app::NotePresenceWritten();
    Age("whoruns.2", std::chrono::seconds(app::kPresenceStaleSeconds + 5));
    app::KeepPresenceFresh();  // just written: not due yet
    EXPECT_FALSE(app::PresenceFileThere(2));
    pc::AdvanceTestClock(static_cast<std::uint32_t>(app::kPresenceRefreshSeconds * 1000));
    app::KeepPresenceFresh();
    EXPECT_TRUE(app::PresenceFileThere(2));
    EXPECT_EQ(std::filesystem::file_size("whoruns.2"), 0u);  // its format for other programs
}

}  // namespace
