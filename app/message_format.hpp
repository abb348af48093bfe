// The online message file TOLINE.N as the BBS and every copy of the door
// read and write it: a header line, the text lines and the end line. Lines
// only: reading and writing the file is the sender's and the receiver's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/machine/counted_string.hpp"

namespace app {

// The lines a sender writes, in order (the text file ends each in CR LF):
// "/MESSAGE,sender,node,target/", the text and "/END/".
std::array<pc::Text, 3> FormatMessage(std::string_view sender, std::uint8_t senderNode, std::string_view target,
                                      std::string_view text);

// What the receiver takes from a header line. Its fields are found where
// "/MESSAGE," would end, whatever the header's first word: other programs
// write other headers.
struct MessageHeader {
    pc::Text sender;
    std::int16_t node = 0;       // the node as the heading shows it
    std::uint8_t replyNode = 0;  // the node field when it is digits alone, 1 to 255; 0 otherwise
};
MessageHeader ParseHeader(std::string_view line);

// No screen shows more text lines of a message than this.
constexpr std::size_t kMessageLinesKept = 20;

// A message taken in a line at a time, as its file gives them.
struct MessageParse {
    bool started = false;  // the header is in
    pc::Text header;
    std::array<pc::Text, kMessageLinesKept> lines{};
    std::size_t lineCount = 0;  // text lines kept; those past kMessageLinesKept are taken but not kept
};
enum class MessageStep : std::uint8_t {
    kMore,       // the end line is still to come
    kEnded,      // the end line was taken: the message is whole
    kNoMessage,  // the first line is no header
};
MessageStep TakeMessageLine(MessageParse& message, std::string_view line);

}  // namespace app
