// CP437 and UTF-8 on a host line: the glyphs that go out, what typed UTF-8
// becomes, the terminal's answer to the probe, and a UTF-8 line whose
// counts stay those of the CP437 stream.
#include "pc/host_line/internal/host_line_charset.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

std::string Encode(const std::string& in) {
    std::string out(in.size() * pc::kUtf8PerByte, '\0');
    out.resize(pc::EncodeUtf8(in.data(), in.size(), out.data()));
    return out;
}

// One decoder serves all pieces, so a sequence begun in one piece can end in the next. Each output
// buffer has kUtf8DecodeGrowth spare bytes for the '?' of a sequence cut short.
std::string Decode(const std::vector<std::string>& pieces) {
    pc::Utf8Decoder decoder{};
    std::string got;
    for (const std::string& piece : pieces) {
        std::string out(piece.size() + pc::kUtf8DecodeGrowth, '\0');
        got.append(out.data(), pc::DecodeUtf8(decoder, piece.data(), piece.size(), out.data(), out.size()));
    }
    return got;
}

TEST(Charset, OutputGlyphsAndTheControlsATerminalNeeds) {
    struct Case {
        std::string cp437, utf8;
    };
    // In the last row the length 14 covers the text and + '\0' adds a NUL, which a plain literal
    // would lose as its terminator.
    const Case cases[] = {
        {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
        {"\xC0\xC4\xAF", "\u2514\u2500\u00BB"},
        {"\x80\x9B\x9F", "\u00C7\u00A2\u0192"},  // never C1 controls
        {"\xFF\x7F", "\u00A0\u2302"},
        {"\x01\x0E\x1A", "\u263A\u266B\u2192"},
        {std::string("\x1B[1;31mA\r\n\b\a\t\f", 14) + '\0', std::string("\x1B[1;31mA\r\n\b\a\t\f", 14) + '\0'},
    };
    for (const Case& c : cases) EXPECT_EQ(Encode(c.cp437), c.utf8) << c.utf8;
}

TEST(Charset, TypedUtf8BecomesCp437) {
    struct Case {
        std::vector<std::string> pieces;
        std::string cp437;
    };
    const Case cases[] = {
        {{"plain\r\x1B[C"}, "plain\r\x1B[C"},
        {{"\u00E9\u00FC\u00C7"}, "\x82\x81\x80"},
        {{"\xC3", "\xA9", "\xE2\x95", "\x94"}, "\x82\xC9"},  // split over reads
        {{"\u20AC\U0001F600"}, "??"},                       // not in CP437
        {{"\u263A"}, "?"},                                  // a glyph is not a control key
        {{"\xC3x", "\xA9", "\xFF"}, "?x??"},                // broken sequences
        {{"\xC1\x81"}, "?"},                                // overlong ASCII
        {{"\xE2", "ab"}, "?ab"},                            // one more out than in
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.pieces), c.cp437) << c.pieces[0];
}

TEST(Charset, DecoderNeverWritesPastItsOutput) {
    pc::Utf8Decoder decoder{};
    char out[4] = {'-', '-', '-', '-'};
    // With no room for output the lead byte is still taken in and stays pending in the decoder.
    EXPECT_EQ(pc::DecodeUtf8(decoder, "\xC3", 1, out, 0), 0u);
    // Four bytes are due, '?' for the pending C3 and then abc, but only three fit: c is dropped
    // and the fourth '-' stays untouched.
    EXPECT_EQ(pc::DecodeUtf8(decoder, "abc", 3, out, 3), 3u);
    EXPECT_EQ(std::string(out, 4), "?ab-");
}

TEST(Charset, CursorReportIsCutOutOfTheInput) {
    struct Case {
        std::string in;
        int column;
        std::string left;
    };
    // The arrow key in the third row also starts with ESC [ but has no digits, so the search moves
    // on past it. In the last two rows nothing matches, and the bytes must stay as they were.
    const Case cases[] = {
        {"\x1B[5;2R", 2, ""},
        {"ab\x1B[12;3Rcd", 3, "abcd"},
        {"\x1B[A\x1B[1;2R", 2, "\x1B[A"},
        {"\x1B[1;2", 0, "\x1B[1;2"},  // not all here yet
        {"\x1B[;2R", 0, "\x1B[;2R"},
    };
    for (const Case& c : cases) {
        std::string bytes = c.in;
        std::size_t size = bytes.size();
        EXPECT_EQ(pc::TakeCursorReport(bytes.data(), size), c.column) << c.left;
        EXPECT_EQ(bytes.substr(0, size), c.left);
    }
    // The calls above leave the row pointer out; here the row is asked for too.
    std::string report = "\x1B[24;80R";
    std::size_t size = report.size();
    int row = 0;
    EXPECT_EQ(pc::TakeCursorReport(report.data(), size, &row), 80);
    EXPECT_EQ(row, 24);
}

TEST(Charset, Settings) {
    pc::Charset charset{};
    EXPECT_TRUE(pc::ParseCharset("UTF-8", charset));
    EXPECT_EQ(charset, pc::Charset::Utf8);
    EXPECT_TRUE(pc::ParseCharset("Auto", charset));
    EXPECT_EQ(charset, pc::Charset::Auto);
    EXPECT_TRUE(pc::ParseCharset("cp437", charset));
    EXPECT_EQ(charset, pc::Charset::Cp437);
    EXPECT_FALSE(pc::ParseCharset("latin1", charset));
}

class CharsetLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
    }
    void TearDown() override {
        pc::LoopbackHangUp(far);
        pc::ResetHostLines();
    }
    // The settings of line 1, as QUELLIX_COM1 and its suffixes give them.
    static void SetLine1(const pc::LineSettings& line) {
        pc::MachineSettings settings;
        settings.lines[0] = line;
        pc::SetMachineSettings(settings);
    }
    // The far end of the loopback line; it stays negative in tests that open none or whose open
    // fails, and TearDown passes it on even so.
    int far = -1;
};

TEST_F(CharsetLineTest, Utf8LineCountsCp437BytesAndConvertsBothWays) {
    SetLine1({.charset = "utf8"});
    far = pc::OpenLoopbackLine(1);
    ASSERT_GE(far, 0);
    std::size_t room = pc::HostLineOutputRoom(1);
    std::string frame(300, '\xCD');
    EXPECT_EQ(pc::HostLineWrite(1, frame.data(), frame.size()), frame.size());
    // Room shrinks by 300, the CP437 count, although the same frame takes 900 bytes on the wire at
    // three bytes for each U+2550.
    EXPECT_EQ(pc::HostLineOutputRoom(1), room - frame.size());
    pc::HostLineFlush(1);
    std::string wire = pc::LoopbackRead(far);
    EXPECT_EQ(wire.size(), 900u);
    EXPECT_EQ(wire.substr(0, 3), "\u2550");
    EXPECT_TRUE(pc::HostLineOutputEmpty(1));

    // Five UTF-8 bytes go in, two for each é and one for t, and the line counts three.
    ASSERT_TRUE(pc::LoopbackWrite(far, "\u00E9t\u00E9"));
    pc::PollHostLines(50);
    EXPECT_EQ(pc::HostLineInputCount(1), 3u);
    char got[8] = {};
    EXPECT_EQ(pc::HostLineRead(1, got, sizeof got), 3u);
    EXPECT_EQ(std::string(got, 3), "\x82t\x82");
}

// A lead byte alone in one read, then more than the input queue holds: the
// cut sequence's '?' and every byte after it arrive, in order.
TEST_F(CharsetLineTest, Utf8SequenceCutShortBeforeAFullReadLosesNothing) {
    // Runs with the telnet layer off and on, since input takes a different path when telnet has to
    // be filtered out first.
    for (const char* telnet : {"0", "1"}) {
        SetLine1({.telnet = telnet, .charset = "utf8"});
        far = pc::OpenLoopbackLine(1);
        ASSERT_GE(far, 0);
        pc::HostLineFlush(1);
        pc::LoopbackRead(far);
        ASSERT_TRUE(pc::LoopbackWrite(far, "\xC3"));
        // This poll makes the line read C3 alone, so the decoder is left waiting when the flood
        // arrives.
        pc::PollHostLines(0);
        std::string flood(6000, 'a');
        ASSERT_TRUE(pc::LoopbackWrite(far, flood));
        std::string got;
        char buffer[8192];
        // One poll cannot bring in all 6000 bytes, so each read empties the queue and makes room
        // for the next poll.
        for (int pass = 0; pass < 8; ++pass) {
            pc::PollHostLines(0);
            got.append(buffer, pc::HostLineRead(1, buffer, sizeof buffer));
        }
        EXPECT_EQ(got, "?" + flood) << "telnet " << telnet;
        pc::LoopbackHangUp(far);
        pc::ResetHostLines();
    }
}

TEST_F(CharsetLineTest, Utf8OverTelnetHasNothingToDouble) {
    SetLine1({.telnet = "1", .charset = "utf8"});
    far = pc::OpenLoopbackLine(1);
    pc::HostLineFlush(1);
    pc::LoopbackRead(far);  // the offers
    // FFh would be doubled on a CP437 telnet line. Here it becomes C2 A0, and UTF-8 never contains
    // an FFh byte, so the wire holds just the two glyphs.
    pc::HostLineWrite(1, "\xFF\xC9", 2);
    pc::HostLineFlush(1);
    EXPECT_EQ(pc::LoopbackRead(far), "\u00A0\u2554");
}

TEST_F(CharsetLineTest, UnknownCharsetFailsTheOpen) {
    SetLine1({.charset = "latin1"});
    far = pc::OpenLoopbackLine(1);
    EXPECT_LT(far, 0);
    EXPECT_FALSE(pc::HostLineIsOpen(1));
}

// The terminal's answer, after a key the caller typed, waits on the line
// when it opens: the answer decides, the key is kept, and the probe is
// drawn over.
TEST_F(CharsetLineTest, AutoAsksTheTerminalAndItsWindowAndKeepsWhatWasTyped) {
    struct Case {
        const char* answers;
        std::string frame;
        unsigned columns, rows;  // 0 when the window stays unknown
    };
    // The first report picks the charset, column 2 for UTF-8 and 3 for CP437. The second is the
    // window's corner, row before column, so 24;80 means 80 columns and 24 rows. The last case
    // never answers the second question.
    for (const Case& c : {Case{"\x1B[7;2R\x1B[24;80R", "\u2554", 80, 24}, Case{"\x1B[7;3R\x1B[50;132R", "\xC9", 132, 50},
                          Case{"\x1B[7;3R", "\xC9", 0, 0}}) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        SetLine1({.name = "fd:" + std::to_string(pair[0]), .charset = "auto"});
        // Written before the open, because the open itself sends the probes and looks for the
        // answers.
        ASSERT_TRUE(pc::LoopbackWrite(pair[1], std::string("k") + c.answers));
        ASSERT_TRUE(pc::HostLineOpen(1));
        char key = 0;
        EXPECT_EQ(pc::HostLineRead(1, &key, 1), 1u);
        EXPECT_EQ(key, 'k');
        pc::HostLineWrite(1, "\xC9", 1);
        pc::HostLineFlush(1);
        // The wire shows the whole order: charset probe, erase, window probe, cursor restore, then
        // the frame byte. The restore is expected even where no window answer came.
        EXPECT_EQ(pc::LoopbackRead(pair[1]),
                  std::string("\r\xC3\xA9\x1B[6n\r  \r") + "\x1B" "7\x1B[999;999H\x1B[6n\x1B" "8" + c.frame)
            << c.answers;
        unsigned columns = 0, rows = 0;
        EXPECT_EQ(pc::HostLineWindow(1, columns, rows), c.rows != 0) << c.answers;
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
        // The line only detaches from an inherited descriptor, so the test closes both ends
        // itself, after the line has let go.
        pc::ResetHostLines();
        close(pair[0]);
        close(pair[1]);
    }
    // Removes the fd:N name, whose descriptor is now closed, from the settings.
    SetLine1({});
}

}  // namespace
