// DORINFOx.DEF, the drop file of QUICK, RBBS and DORINFO1 boards.
#include <string_view>

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/drop_text_file.hpp"
#include "dropfile/readers.hpp"

namespace dropfile {
namespace {

// One leading blank and all trailing blanks go (a second leading blank stays
// and makes the number unreadable).
std::string_view TrimDorinfoNumber(std::string_view text) {
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool IsNumberAlone(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Line 5 reads "2400 BAUD,N,8,1": the number is what comes before the blank
// in front of BAUD. Today's BBSes write the speed alone ("57600"). Any other
// line gives no number.
void ApplySpeedLine(std::string_view line) {
    auto& s = door::doorState;
    pc::Text upper = UpCaseAscii(line);
    std::size_t baud = upper.view().find("BAUD");
    std::string_view speed;
    if (baud != std::string_view::npos && baud >= 1) speed = upper.view().substr(0, baud - 1);
    else if (IsNumberAlone(TrimDorinfoNumber(upper.view()))) speed = TrimDorinfoNumber(upper.view());
    if (!speed.empty() && speed.front() == ' ') speed.remove_prefix(1);
    s.baudRate = TextToNumber(speed);
    if (speed == "LOCA" || speed == "LOCAL") s.localMode = true;
    if (s.baudRate == 0) s.localMode = true;
}

}  // namespace

void ReadDorinfoFile(std::string_view dosName, std::string_view openError) {
    auto& s = door::doorState;
    pc::DosFile file;
    if (!OpenDropText(file, dosName)) FatalDropFileError(openError, dosName);
    s.localMode = false;

    for (int n = 1; n <= 3; ++n) NextDropLine(file);
    pc::Text line = NextDropLine(file);
    std::string_view portDigit = line.size() > 3 ? line.view().substr(3, 1) : std::string_view{};
    s.comPort = static_cast<std::uint8_t>(TextToNumber(portDigit) & 0xFF);
    if (s.comPort == 0) s.localMode = true;

    ApplySpeedLine(NextDropLine(file));
    NextDropLine(file);
    s.userFirstName = NextDropLine(file);
    s.userLastName = NextDropLine(file);
    NextDropLine(file);

    line = NextDropLine(file);
    std::uint32_t level = static_cast<std::uint32_t>(TextToNumber(TrimDorinfoNumber(line))) + 1;
    if (s.colorOne) level += 1;
    s.graphicsMode = static_cast<std::uint8_t>(level & 0xFF);
    line = NextDropLine(file);
    s.securityLevel = static_cast<std::uint16_t>(TextToNumber(TrimDorinfoNumber(line)) & 0xFFFF);
    line = NextDropLine(file);
    s.minutesLeft = Minutes16(TextToNumber(TrimDorinfoNumber(line)));

    CloseDropFile(file);
    s.userFirstName = UpCaseAscii(s.userFirstName);
    s.userLastName = UpCaseAscii(s.userLastName);
}

void ReadDorinfo() {
    auto& s = door::doorState;
    // QUICK and DORINFO1 count the graphics number from 1 for colour.
    if (s.bbsType == door::BbsType::kQuick || s.bbsType == door::BbsType::kDorinfo1) s.colorOne = true;
    std::uint8_t node = s.bbsType == door::BbsType::kDorinfo1 ? 1 : s.nodeNumber;
    pc::Text fileName = "DORINFO";
    fileName += NodeSuffix(node).view();
    fileName += ".DEF";
    pc::Text openError = "Can't open ";
    openError += fileName.view();
    ReadDorinfoFile(DropFileName(fileName), openError);
}

}  // namespace dropfile
