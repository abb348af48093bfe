// The online message file's lines: the header a sender writes and what a
// receiver reads from each line.
#include "app/message_format.hpp"

#include <algorithm>

#include "app/text_helpers.hpp"

namespace app {

namespace {

constexpr std::string_view kHeaderStart = "/MESSAGE,";
constexpr std::string_view kEndLine = "/END/";

// A name as the header holds it: a comma or slash would end its field early
// and make the rest of the name look like the next fields.
Text HeaderName(std::string_view name) {
    Text field = name;
    for (std::size_t i = 0; i < field.size(); ++i)
        if (field[i] == ',' || field[i] == '/') field[i] = ' ';
    return field;
}

// Any first line that starts with "/" is a header (other programs may
// write other ones than "/MESSAGE").
bool IsHeaderLine(std::string_view line) { return !line.empty() && line.front() == '/'; }

bool IsEndLine(std::string_view line) { return UpCaseText(line.substr(0, kEndLine.size())) == kEndLine; }

bool IsNodeNumber(std::string_view field) {
    return !field.empty() && field.size() <= 3 && std::all_of(field.begin(), field.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

}  // namespace

std::array<Text, 3> FormatMessage(std::string_view sender, std::uint8_t senderNode, std::string_view target,
                                  std::string_view text) {
    Text header = kHeaderStart;
    header += HeaderName(sender);
    header += ",";
    header += IntToText(senderNode);
    header += ",";
    header += HeaderName(target);
    header += "/";
    return {header, Text(text), Text(kEndLine)};
}

MessageHeader ParseHeader(std::string_view line) {
    MessageHeader header;
    std::string_view rest = line.substr(std::min(line.size(), kHeaderStart.size()));
    const std::size_t comma = rest.find(',');
    header.sender = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    const std::string_view field = rest.substr(0, rest.find_first_of(",/"));
    // Up to three digits: nodes run to 255.
    header.node = TextToInt(rest.substr(0, std::min<std::size_t>(rest.find(','), 3)));
    if (IsNodeNumber(field) && header.node >= 1 && header.node <= 255)
        header.replyNode = static_cast<std::uint8_t>(header.node);
    return header;
}

MessageStep TakeMessageLine(MessageParse& message, std::string_view line) {
    if (!message.started) {
        if (!IsHeaderLine(line)) return MessageStep::kNoMessage;
        message.started = true;
        message.header = line;
        return MessageStep::kMore;
    }
    if (IsEndLine(line)) return MessageStep::kEnded;
    if (message.lineCount < message.lines.size()) message.lines[message.lineCount++] = line;
    return MessageStep::kMore;
}

}  // namespace app
