/*
 * Sets real environment variables one at a time and reads them back through
 * SettingsFromEnvironment, then tries the lookups by COM number and drive letter at their limits.
 * The first test expects the variables in its table to be unset when it starts.
 */
#include "pc/machine/machine_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A field of the record, for the table below.
#define FIELD(expr) [](const pc::MachineSettings& s) -> const std::string& { return expr; }

// Every QUELLIX_* variable lands in its own field, and nothing else is read.
TEST(MachineSettings, EachVariableFillsItsField) {
    struct Case {
        const char* variable;
        const std::string& (*field)(const pc::MachineSettings&);
    };
    const Case cases[] = {
        {"QUELLIX_COM1", FIELD(s.Line(1)->name)},
        {"QUELLIX_COM4", FIELD(s.Line(4)->name)},
        {"QUELLIX_COM2_TELNET", FIELD(s.Line(2)->telnet)},
        {"QUELLIX_COM3_CHARSET", FIELD(s.Line(3)->charset)},
        {"QUELLIX_UART1", FIELD(s.uarts[0])},
        {"QUELLIX_UART4", FIELD(s.uarts[3])},
        {"QUELLIX_DRIVE_C", FIELD(s.Drive('c'))},
        {"QUELLIX_DRIVE_Z", FIELD(s.Drive('Z'))},
        {"QUELLIX_INT14", FIELD(s.int14)},
        {"QUELLIX_FOSSIL_ID", FIELD(s.fossilId)},
        {"QUELLIX_FOSSIL_LOCK", FIELD(s.fossilLock)},
        {"QUELLIX_FOSSIL_SLOW", FIELD(s.fossilSlow)},
        {"QUELLIX_DIGI_BOARD", FIELD(s.digiBoard)},
        {"QUELLIX_VIDEO", FIELD(s.video)},
        {"QUELLIX_MULTITASKER", FIELD(s.multitasker)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        // Shows that the variable is unset beforehand. The temporary record lives until the end of
        // this statement, so the reference into it is still good for the comparison.
        EXPECT_EQ(c.field(pc::SettingsFromEnvironment()), "");
        setenv(c.variable, "value of one", 1);
        const pc::MachineSettings settings = pc::SettingsFromEnvironment();
        // Removed before the checks, so that it cannot add to the count of a later row.
        unsetenv(c.variable);
        EXPECT_EQ(c.field(settings), "value of one");
        int set = 0;
        // Counts the filled fields over the whole table; 2 would mean that one variable reached
        // two of them.
        for (const Case& other : cases) set += other.field(settings).empty() ? 0 : 1;
        EXPECT_EQ(set, 1) << "one variable, one field";
    }
}

// 0 and 5 lie just outside COM1 to COM4, and '1' is no letter.
TEST(MachineSettings, OutOfRangeLinesAndDrivesHaveNoSettings) {
    const pc::MachineSettings settings;
    EXPECT_EQ(settings.Line(0), nullptr);
    EXPECT_EQ(settings.Line(5), nullptr);
    EXPECT_EQ(settings.Drive('1'), "");
}

}  // namespace
