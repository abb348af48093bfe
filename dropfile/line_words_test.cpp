// Tests of the number conversion, upper-casing and control-line words.
#include "dropfile/line_words.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dropfile {
namespace {

// Table-driven checks pass literal strings to the text helpers and compare what comes back with
// expected values written beside them. The helpers are called with text alone, so these tests
// prepare no machine or door state and may run in any order. Text that is no valid number shows up
// as 0 and not as an error, so a caller cannot tell it from a real zero. Words of a control line
// come back upper-cased, while the rest of the line keeps its case.
struct NumberCase {
    std::string text;
    std::int32_t value;
};

// Leading blanks are skipped but a trailing one spoils the number. Hexadecimal may fill all 32
// bits, so $FFFFFFFF is -1, while decimal 2147483648 is already out of range and gives 0.
TEST(TextToNumber, FollowsTheConversionRule) {
    const NumberCase cases[] = {
        {"0", 0},
        {"2400", 2400},
        {"   38400", 38400},
        {"+17", 17},
        {"-5", -5},
        {"$3F8", 0x3F8},
        {"$2e8", 0x2E8},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$7fffffff", 2147483647},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        // Anything that is not a whole number gives 0.
        {"", 0},
        {"   ", 0},
        {"+", 0},
        {"-", 0},
        {"$", 0},
        {"12 ", 0},
        {"12a", 0},
        {"60m", 0},
        {"1.5", 0},
        {"\t12", 0},
        {"$G", 0},
        {"0x10", 0},
        {"--1", 0},
        // Too large for 32 bits.
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999999999", 0},
        {"$100000000", 0},
        {std::string(300, '9'), 0},
        {std::string(300, '0') + "7", 7},
    };
    // The quotes in the message make blanks visible, since some cases consist of little else.
    for (const NumberCase& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(UpCaseAscii, ChangesOnlyAtoZ) {
    EXPECT_EQ(UpCaseAscii("john o'brien-smith 3rd"), "JOHN O'BRIEN-SMITH 3RD");
    // National letters of code page 437 stay (0x81 is u with diaeresis).
    EXPECT_EQ(UpCaseAscii("m\x81ller{}`~"), "M\x81LLER{}`~");
    EXPECT_EQ(UpCaseAscii(std::string(300, 'a')).size(), 255u);
}

// A word past the count is expected to be empty. The rest loses its outer blanks but keeps inner
// runs, so "2e8  5" still has two.
struct WordsCase {
    std::string line;
    int count;
    std::string word1, word2, word3, rest;
};

TEST(LineWords, SplitAtBlanksOnly) {
    const WordsCase cases[] = {
        {"", 0, "", "", "", ""},
        {"     ", 0, "", "", "", ""},
        {"bbstype doorsys", 2, "BBSTYPE", "DOORSYS", "", "doorsys"},
        {"  port2   2e8  5  ", 3, "PORT2", "2E8", "5", "2e8  5"},
        {"SYSOPFIRST   Mary  Ann   ", 3, "SYSOPFIRST", "MARY", "ANN", "Mary  Ann"},
        {"BBSNAME The Long Name Board", 3, "BBSNAME", "THE", "LONG", "The Long Name Board"},
        // A tab is part of a word.
        {"MAXTIME\t60", 1, "MAXTIME\t60", "", "", ""},
        {"STATUS off\tx", 2, "STATUS", "OFF\tX", "", "off\tx"},
        {"FOSSIL", 1, "FOSSIL", "", "", ""},
        // A ";" after two blanks starts no comment.
        {"  ; not a comment", 3, ";", "NOT", "A", "not a comment"},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CountLineWords(c.line), c.count);
        EXPECT_EQ(LineWord(c.line, 1), c.word1);
        EXPECT_EQ(LineWord(c.line, 2), c.word2);
        EXPECT_EQ(LineWord(c.line, 3), c.word3);
        EXPECT_EQ(LineRest(c.line), c.rest);
    }
}

TEST(LineWords, CommentsHaveNoWords) {
    // ";" as the first or the second character.
    for (std::string_view line : {"; SYSOPFIRST Joe", " ;SYSOPFIRST Joe", "x; SYSOPFIRST Joe", ";", " ;"})
        EXPECT_EQ(CountLineWords(line), 0) << line;
}

TEST(LineWords, KeepAtMost80Characters) {
    std::string longWord(200, 'q');
    std::string line = "BBSNAME " + longWord + " " + longWord;
    // The cut comes after the split: word 3 is found although it starts far beyond column 80.
    EXPECT_EQ(LineWord(line, 2).size(), 80u);
    EXPECT_EQ(LineWord(line, 3), std::string(80, 'Q'));
    EXPECT_EQ(LineRest(line), std::string(80, 'q'));
}

}  // namespace
}  // namespace dropfile
