// The local logon: the person at the node's keyboard gives a name, or takes
// the sysop's by leaving it empty.
#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/drop_text_file.hpp"
#include "dropfile/readers.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"

namespace dropfile {
namespace {

// The frame around the title, in code page 437 box characters.
constexpr std::string_view kFrameTop =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr std::string_view kFrameTitle = "\xB3          Local Logon          \xB3";
constexpr std::string_view kFrameBottom =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
static_assert(kFrameTop.size() == 33 && kFrameTitle.size() == 33 && kFrameBottom.size() == 33);

pc::Text AskLine() {
    pc::ConWrite(">");
    pc::IoCheck();
    pc::Text answer = pc::ConReadLine(255);
    pc::IoCheck();
    return answer;
}

}  // namespace

void LocalLogon() {
    auto& s = door::doorState;
    // A node number may come first on the command line ("quellix 3").
    if (pc::ParamCount() >= 1) {
        std::int32_t node = TextToNumber(pc::ParamStr(1));
        if (static_cast<std::int16_t>(node & 0xFFFF) > 0)
            s.nodeNumber = static_cast<std::uint8_t>(node & 0xFF);
    }
    s.localMode = true;

    ConsoleLine("");
    ConsoleLine(kFrameTop);
    ConsoleLine(kFrameTitle);
    ConsoleLine(kFrameBottom);
    ConsoleLine("");
    pc::Text prompt = "Please enter your name below (or leave blank for ";
    prompt += s.sysopFirstName.view();
    prompt += " ";
    prompt += s.sysopLastName.view();
    prompt += "):";
    ConsoleLine(prompt);

    pc::Text answer = AskLine();
    if (answer.empty()) {
        s.userFirstName = UpCaseAscii(s.sysopFirstName);
        s.userLastName = UpCaseAscii(s.sysopLastName);
    } else {
        SplitNameResult name = SplitName(answer, true);
        s.userFirstName = name.first;
        s.userLastName = name.last;
        if (s.userLastName.empty()) {
            ConsoleLine("Please enter your last name:");
            s.userLastName = UpCaseAscii(AskLine());
        }
    }
    s.graphicsMode = 3;
    s.minutesLeft = 120;
    s.securityLevel = 255;
}

}  // namespace dropfile
