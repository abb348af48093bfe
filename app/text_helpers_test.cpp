// Tests of the text and date helpers.
#include "app/text_helpers.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos_services.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace app {
namespace {

TEST(TextHelpers, BlanksAndCase) {
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank("   "));
    EXPECT_FALSE(IsBlank(" x"));
    EXPECT_EQ(RemoveBlanks(" A  B ").str(), "AB");
    // The expected literal is split before each 'A' that follows an escape, since a hex escape
    // takes every hex digit after it and "\x8EA" would be read as one escape.
    EXPECT_EQ(UpCaseText("abc xyz\x81\x82\x83\x84\x85\x86\x87").str(), "ABC XYZ\x9A\x90" "A\x8E" "A\x8F\x80");
    EXPECT_EQ(UpCaseText("\x88\x89\x8A\x8B\x8C\x8D\x91\x93\x94\x95\x96\x97\x98\xA0\xA1\xA2\xA3\xA4").str(),
              "EEEIII\x92O\x99OUUYAIOU\xA5");
    // Everything else stays as it is: capitals, digits, the upper-case
    // national letters, box drawing.
    for (int ch : {0x41, 0x5A, 0x30, 0x40, 0x5B, 0x7B, 0x80, 0x8E, 0x9A, 0xA5, 0xC4, 0xDA, 0xFF, 0x00}) {
        EXPECT_EQ(UpCaseChar(static_cast<std::uint8_t>(ch)), ch);
    }
}

TEST(TextHelpers, IntToText) {
    EXPECT_EQ(IntToText(0).str(), "0");
    EXPECT_EQ(IntToText(42).str(), "42");
    EXPECT_EQ(IntToText(-7).str(), "-7");
    EXPECT_EQ(IntToText(2147483647).str(), "2147483647");
    // Written as a subtraction because 2147483648 does not fit in an int, so the minus sign would
    // be applied to a wider type.
    EXPECT_EQ(IntToText(-2147483647 - 1).str(), "-2147483648");
}

// Zero has two sources in this table. 2147483648 is refused as too large for 32 bits, while
// -2147483648 and 65536 are numbers whose low 16 bits are zero. 2147483647 is accepted too, and
// its low bits 0xFFFF read as -1.
TEST(TextHelpers, TextToInt) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {" 12", 12}, {"12", 12}, {"12 ", 0}, {"x", 0}, {"", 0}, {"   ", 0}, {"-5", -5}, {"+5", 5},
        {"-", 0}, {"1.5", 0}, {"$1F", 31}, {"$ff", 255}, {"$", 0}, {"$G", 0}, {"-$10", -16},
        {"32767", 32767}, {"32768", -32768}, {"65535", -1}, {"65536", 0}, {"70000", 4464},
        {"$FFFFFFFF", -1}, {"$100000000", 0}, {"2147483647", -1}, {"2147483648", 0},
        {"-2147483648", 0}, {"  007", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
}

// Covers texts shorter than, equal to and longer than the width, and width 0, where the whole text
// is cut away.
TEST(TextHelpers, FitWidthAndZeroPadded) {
    EXPECT_EQ(FitWidth("5", 3, '0').str(), "005");
    EXPECT_EQ(FitWidth("12345", 3, '0').str(), "123");
    EXPECT_EQ(FitWidth("ab", 2, '*').str(), "ab");
    EXPECT_EQ(FitWidth("ab", 0, '*').str(), "");
    EXPECT_EQ(FitWidth("", 4, '.').str(), "....");
    EXPECT_EQ(ZeroPadded(7, 2).str(), "07");
    EXPECT_EQ(ZeroPadded(123, 2).str(), "12");
    EXPECT_EQ(ZeroPadded(-5, 3).str(), "0-5");
}

// Builds the word that PackedDateText takes apart: Packed(5, 11, 87) is 5 + 352 + 44544 = 44901.
// The parts are not masked, so a day above 31 or a month above 15 would spill into the next field.
std::uint16_t Packed(unsigned day, unsigned month, unsigned count) {
    return static_cast<std::uint16_t>(day | (month << 5) | (count << 9));
}

TEST(TextHelpers, PackedDateText) {
    const struct {
        std::uint16_t packed;
        const char* text;
    } cases[] = {
        {Packed(5, 11, 87), "05-11-87"},
        {Packed(29, 2, 2), ""},         // count 2 is not a leap year
        {Packed(29, 2, 4), "29-02-04"},
        {Packed(29, 2, 100), ""},       // the rule is applied to the count itself
        {Packed(29, 2, 0), "29-02-00"},
        {Packed(28, 2, 3), "28-02-03"},
        {Packed(30, 2, 4), ""},
        {Packed(31, 4, 90), ""},
        {Packed(31, 12, 127), "31-12-27"},
        {Packed(0, 5, 90), ""},
        {Packed(1, 0, 90), ""},
        {Packed(1, 13, 90), ""},
        {0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PackedDateText(c.packed).str(), c.text) << c.packed;
}

TEST(TextHelpers, LeapYears) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(1996));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(1997));
    // Year 0 is a leap year by the rule of 400; PackedDateText depends on this for a count of 0.
    EXPECT_TRUE(IsLeapYear(0));
}

// The cases sit on both sides of day, month and year ends. 1893456000 is day 21915, the last entry
// of the year table, and 1924992000 is day 22280, the first year start that has to be counted on
// from it. 2147483647 is the largest input there is.
TEST(TextHelpers, SecondsToDate) {
    const struct {
        std::int32_t seconds;
        DateParts date;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {86399, {1970, 1, 1, 23, 59, 0}},
        {86400, {1970, 1, 2, 0, 0, 0}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {951868800, {2000, 3, 1, 0, 0, 0}},
        {68169600, {1972, 2, 29, 0, 0, 0}},
        {536457599, {1986, 12, 31, 23, 59, 0}},
        {1893455999, {2029, 12, 31, 23, 59, 0}},
        {1893456000, {2030, 1, 1, 0, 0, 0}},
        // Past the year table the calendar simply goes on.
        {1924991999, {2030, 12, 31, 23, 59, 0}},
        {1924992000, {2031, 1, 1, 0, 0, 0}},
        {2082758400, {2036, 1, 1, 0, 0, 0}},
        {2087942400, {2036, 3, 1, 0, 0, 0}},
        {2147483647, {2038, 1, 19, 3, 14, 0}},
        // Before the epoch: the epoch.
        {-1, {1970, 1, 1, 0, 0, 0}},
        {-2147483647 - 1, {1970, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const DateParts d = SecondsToDate(c.seconds);
        EXPECT_EQ(d.year, c.date.year) << c.seconds;
        EXPECT_EQ(d.month, c.date.month) << c.seconds;
        EXPECT_EQ(d.day, c.date.day) << c.seconds;
        EXPECT_EQ(d.hour, c.date.hour) << c.seconds;
        EXPECT_EQ(d.minute, c.date.minute) << c.seconds;
        // Compared with 0 and not with the table, as SecondsToDate drops the seconds.
        EXPECT_EQ(d.second, 0) << c.seconds;
    }
}

TEST(TextHelpers, DaysToDateEveryDayIsAValidDate) {
    // Walk every day through 2099: the dates follow each other without gaps.
    ShortDate previous = DaysToDate(0);
    // This date anchors the walk: the later ones are compared only with the day before them.
    EXPECT_EQ(previous.year, 70);
    EXPECT_EQ(previous.month, 1);
    EXPECT_EQ(previous.day, 1);
    const std::uint8_t monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Day 47481 is 2099-12-31, so the loop ends on the last day that DaysToDate can tell from the
    // next.
    for (std::int32_t days = 1; days < 47482; ++days) {
        const ShortDate d = DaysToDate(days);
        // The plain rule of four is enough here: 2000 is a leap year and 2100 lies beyond the
        // loop.
        const bool leap = (previous.year % 4) == 0;
        const unsigned lastDay = previous.month == 2 && leap ? 29 : monthDays[previous.month - 1];
        if (previous.day < lastDay) {
            // ASSERT ends the test at the first wrong day; with EXPECT a wrong rule could report
            // thousands of them.
            ASSERT_EQ(d.year, previous.year) << days;
            ASSERT_EQ(d.month, previous.month) << days;
            ASSERT_EQ(d.day, previous.day + 1) << days;
        } else if (previous.month < 12) {
            ASSERT_EQ(d.year, previous.year) << days;
            ASSERT_EQ(d.month, previous.month + 1) << days;
            ASSERT_EQ(d.day, 1) << days;
        } else {
            ASSERT_EQ(d.year, previous.year + 1) << days;
            ASSERT_EQ(d.month, 1) << days;
            ASSERT_EQ(d.day, 1) << days;
        }
        previous = d;
    }
    EXPECT_EQ(previous.year, 199);
    EXPECT_EQ(previous.month, 12);
    EXPECT_EQ(previous.day, 31);
    // Later days stay on the last day we can show; earlier ones on the first.
    for (std::int32_t days : {47482, 100000, 2147483647}) {
        // The largest value also checks that DaysToDate applies its limit before it adds 1, which
        // would overflow.
        const ShortDate d = DaysToDate(days);
        EXPECT_EQ(d.year, 199);
        EXPECT_EQ(d.month, 12);
        EXPECT_EQ(d.day, 31);
    }
    const ShortDate before = DaysToDate(-5);
    EXPECT_EQ(before.year, 70);
    EXPECT_EQ(before.month, 1);
    EXPECT_EQ(before.day, 1);
}

// Bit 1 has the value 2, so 2 alone leaves nothing over and 3 leaves 1. In the same way 0x4001
// without bit 14 leaves 1 and 0x4000 leaves 0.
TEST(TextHelpers, OtherBitsSet) {
    EXPECT_FALSE(OtherBitsSet(2, 1));
    EXPECT_TRUE(OtherBitsSet(4, 1));
    EXPECT_TRUE(OtherBitsSet(3, 1));
    EXPECT_FALSE(OtherBitsSet(0, 1));
    EXPECT_FALSE(OtherBitsSet(-1, 1));   // negative is not above zero
    EXPECT_FALSE(OtherBitsSet(1, 0));
    EXPECT_TRUE(OtherBitsSet(0x4001, 14));
    EXPECT_FALSE(OtherBitsSet(0x4000, 14));
}

TEST(TextHelpers, MatchPattern) {
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"IDLEHANDLEo", "IDLEHANDLE7", true},
        {"IDLEHANDLEo", "IDLEINFO7", false},
        {"IDLEHANDLEO", "IDLEHANDLE-", true},
        {"IDLEo", "IDLE3EXTRA", true},        // the text past the pattern is not looked at
        {"AB CD", "ABxCD", true},
        {"AB\xFF", "ABz", true},
        {"", "ABC", false},
        {"ABC", "", false},
        {"ABC", "   ", false},
        {"  ", "AB", false},
        {"abc", "ABC", false},
        {"IDLEHANDLEo", "IDLEHANDLE", false}, // no byte where the pattern wants one
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchPattern(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
    // Kept out of the table because a const char* would end at the zero byte and leave the pattern
    // "A"; the explicit length of 3 keeps the zero, which matches the 'x'.
    EXPECT_TRUE(MatchPattern(std::string_view("A\0B", 3), "AxB"));
}

// Filled by RecordFadeStep and cleared at the start of each pass of the fade test.
std::vector<std::uint8_t> fadeSteps;
// Looks at column 10 of row 4, the first cell of the caption, so the position must agree with the
// one the test passes to FadeIn and FadeOut.
void RecordFadeStep() { fadeSteps.push_back(pc::ConGetCell(10, 4).attr); }

// Gives each test a newly started machine. Local mode and the window are set after
// StartTestMachine, since that start puts the program's state back.
class HelpersOnTheMachine : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        door::doorState.localMode = true;
        pc::ConWindow(1, 1, 80, 24);
    }
};

// Names are found whatever their case, in both directions: a capital name asked for in small
// letters and the reverse. A missing directory and an empty name count as no file.
TEST_F(HelpersOnTheMachine, FileExists) {
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before the checks.
    std::ofstream("THERE.DAT") << "x";
    std::ofstream("lower.dat");
    EXPECT_TRUE(FileExists("THERE.DAT"));
    EXPECT_TRUE(FileExists("there.dat"));
    EXPECT_TRUE(FileExists("LOWER.DAT"));
    EXPECT_FALSE(FileExists("NOWHERE.DAT"));
    EXPECT_FALSE(FileExists("NOWHERE\\THERE.DAT"));
    EXPECT_FALSE(FileExists(""));
    // No error is left behind for the next check.
    EXPECT_EQ(pc::IoResult(), 0);
}

TEST_F(HelpersOnTheMachine, FadeInAndOutStepThroughFourColours) {
    for (const bool in : {true, false}) {
        // Run again for each pass, so the fade out starts from a new screen and not from what the
        // fade in left there.
        SetUp();
        fadeSteps.clear();
        pc::AddFlushHandler(RecordFadeStep);
        const std::uint64_t before = pc::MonotonicMs();
        if (in) {
            FadeIn(10, 4, "Caption");
        } else {
            FadeOut(10, 4, "Caption");
        }
        // Taken off before the checks, so that nothing they call can add to fadeSteps.
        pc::RemoveFlushHandler(RecordFadeStep);
        // Four steps of 100 ms by the machine's clock; the equality holds only if the drawing
        // takes none of that time.
        EXPECT_EQ(pc::MonotonicMs() - before, 400u);
        // Each colour is on screen while its 100 ms pass.
        const std::vector<std::uint8_t> fadeIn{8, 7, 11, 15}, fadeOut{15, 7, 8, 0};
        // Equality fixes the number of steps as well as their order: a second flush within one
        // step would add an entry and fail here.
        EXPECT_EQ(fadeSteps, in ? fadeIn : fadeOut);
        // Holds after the fade out too, as colour 0 changes the attributes and leaves the
        // characters.
        EXPECT_EQ(pc::ConRowText(4), std::string(9, ' ') + "Caption");
        // The low four bits of the attribute are the foreground; with background 0, colour 15
        // gives 0x0F.
        EXPECT_EQ(pc::ConGetCell(10, 4).attr, in ? 0x0F : 0x00);
        EXPECT_EQ(door::doorState.currentForeground, in ? 15 : 0);
    }
}

}  // namespace
}  // namespace app
