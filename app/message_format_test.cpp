// Tests of the online message file's lines: what a sender writes reads
// back as it was meant, and what other programs write reads as before.
#include "app/message_format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
    app::MessageStep step = app::MessageStep::kMore;
    std::size_t taken = 0;  // lines taken until the step was no longer kMore
    app::MessageParse message;
};

Parsed Parse(const std::vector<std::string>& lines) {
    Parsed parsed;
    for (const std::string& line : lines) {
        ++parsed.taken;
        parsed.step = app::TakeMessageLine(parsed.message, line);
        if (parsed.step != app::MessageStep::kMore) break;
    }
    return parsed;
}

std::vector<std::string> Kept(const app::MessageParse& message) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < message.lineCount; ++i) lines.emplace_back(message.lines[i].view());
    return lines;
}

TEST(MessageFormat, WhatASenderWritesReadsBack) {
    struct Case {
        const char* sender;
        std::uint8_t node;
        const char* target;
        const char* text;
        const char* header;        // as written
        const char* shownSender;   // as read back
    } cases[] = {
        {"JOHN", 3, "MARY", "hi", "/MESSAGE,JOHN,3,MARY/", "JOHN"},
        {"JOHN DOE", 12, "MARY ANN", "/MESSAGE is text here", "/MESSAGE,JOHN DOE,12,MARY ANN/", "JOHN DOE"},
        {"SYSOP,1,X", 7, "M/A,RY", "x", "/MESSAGE,SYSOP 1 X,7,M A RY/", "SYSOP 1 X"},
        {"", 1, "", "\x80\xE1~", "/MESSAGE,,1,/", ""},
        {"ANNA", 200, "BOB", "past the list's 99 nodes", "/MESSAGE,ANNA,200,BOB/", "ANNA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const auto lines = app::FormatMessage(c.sender, c.node, c.target, c.text);
        EXPECT_EQ(lines[0], c.header);
        EXPECT_EQ(lines[1], c.text);
        EXPECT_EQ(lines[2], "/END/");
        const Parsed parsed = Parse({std::string(lines[0].view()), std::string(lines[1].view()),
                                     std::string(lines[2].view())});
        EXPECT_EQ(parsed.step, app::MessageStep::kEnded);
        EXPECT_EQ(Kept(parsed.message), std::vector<std::string>{c.text});
        const app::MessageHeader header = app::ParseHeader(parsed.message.header);
        EXPECT_EQ(header.sender, c.shownSender);
        EXPECT_EQ(header.node, c.node);
        EXPECT_EQ(header.replyNode, c.node);
    }
}

TEST(MessageFormat, FilesOfOtherFormsAndOtherPrograms) {
    using app::MessageStep;
    struct Case {
        std::vector<std::string> lines;
        MessageStep step;
        std::size_t taken;
        std::vector<std::string> kept;
    } cases[] = {
        {{"garbage"}, MessageStep::kNoMessage, 1, {}},
        {{""}, MessageStep::kNoMessage, 1, {}},
        {{" /MESSAGE,ANNA,2,JOHN/", "hi", "/END/"}, MessageStep::kNoMessage, 1, {}},
        // Cut short: a sender still at it, or a cached size.
        {{"/MESSAGE,ANNA,2,JOHN/", "hi"}, MessageStep::kMore, 2, {"hi"}},
        {{"/MESSAGE,ANNA,2,JOHN/"}, MessageStep::kMore, 1, {}},
        {{"/MESSAGE,ANNA,2,JOHN/", "/END/"}, MessageStep::kEnded, 2, {}},
        // The end line in any case and with more on it ends the text.
        {{"/MESSAGE,ANNA,2,JOHN/", "a", "b", "/end/ more", "not shown"}, MessageStep::kEnded, 4, {"a", "b"}},
        {{"/", "x", "/End/"}, MessageStep::kEnded, 3, {"x"}},
        {{"/MESSAGE,ANNA,2,JOHN/", "/EN", "/END"}, MessageStep::kMore, 3, {"/EN", "/END"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        const Parsed parsed = Parse(c.lines);
        EXPECT_EQ(parsed.step, c.step);
        EXPECT_EQ(parsed.taken, c.taken);
        EXPECT_EQ(Kept(parsed.message), c.kept);
    }

    // A long message keeps the lines a screen can show and reads on to its end.
    std::vector<std::string> many = {"/MESSAGE,ANNA,2,JOHN/"};
    for (int i = 1; i <= 40; ++i) many.push_back("line " + std::to_string(i));
    many.push_back("/END/");
    const Parsed parsed = Parse(many);
    EXPECT_EQ(parsed.step, MessageStep::kEnded);
    EXPECT_EQ(parsed.taken, many.size());
    ASSERT_EQ(parsed.message.lineCount, app::kMessageLinesKept);
    EXPECT_EQ(parsed.message.lines.back(), "line 20");
}

TEST(MessageFormat, HeadersOnlyANodeNumberCanBeAnswered) {
    struct Case {
        const char* header;
        const char* sender;
        std::int16_t node;  // as the heading shows it
        std::uint8_t replyNode;
    } cases[] = {
        {"/MESSAGE,JOHN,3,MARY/", "JOHN", 3, 3},
        {"/message,ANNA,27,JOHN/", "ANNA", 27, 27},
        {"/MESSAGE,JOHN,X,MARY/", "JOHN", 0, 0},
        {"/MESSAGE,JOHN,,MARY/", "JOHN", 0, 0},
        {"/MESSAGE,JOHN,0,MARY/", "JOHN", 0, 0},
        {"/MESSAGE,JOHN,256,MARY/", "JOHN", 256, 0},
        {"/MESSAGE,JOHN,-3,MARY/", "JOHN", -3, 0},
        {"/MESSAGE,JOHN,3/", "JOHN", 0, 0},
        {"/MESSAGE,JOHN", "JOHN", 0, 0},
        // Other programs' headers: the fields are read where they would be.
        {"/NOTE,BOB,4/", "", 0, 0},
        {"/", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const app::MessageHeader header = app::ParseHeader(c.header);
        EXPECT_EQ(header.sender, c.sender);
        EXPECT_EQ(header.node, c.node);
        EXPECT_EQ(header.replyNode, c.replyNode);
    }
}

}  // namespace
