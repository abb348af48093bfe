// INFO.BBS (PHOENIX boards) and CHAIN.TXT (WWIV boards).
#include <string_view>

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/drop_text_file.hpp"
#include "dropfile/readers.hpp"

namespace dropfile {
// Fills the shared door state from two text layouts that keep similar facts on different lines.
// Each has a reader that takes a path and a wrapper that builds it from the drop-file path. The
// first reader calls NextDropLine once per line in file order, while the second is handed each
// line with its number and picks what it needs. A file that does not open ends the program before
// a field is changed. Names keep their case here, and ReadDropFile upper-cases the caller's
// afterwards.
void ReadInfoBbsFile(std::string_view dosName) {
    auto& s = door::doorState;
    pc::DosFile file;
    OpenDropTextOrEnd(file, dosName, "Opening file \"info.bbs\"", "Error in opening \"info.bbs\"");

    // The name field is 25 characters; the first blank or NUL ends the
    // first name, and the last name keeps everything else but blanks and NULs.
    pc::Text line = NextDropLine(file);
    // The loop appends character by character, so names left from before must go first.
    s.userFirstName.Clear();
    s.userLastName.Clear();
    bool after = false;
    for (char c : line.view().substr(0, 25)) {
        if (c == ' ' || c == '\0') after = true;
        else if (after) s.userLastName += c;
        else s.userFirstName += c;
    }
    s.baudRate = TextToNumber(NextDropLine(file));
    s.comPort = Low8(TextToNumber(NextDropLine(file)));
    s.securityLevel = Low16(TextToNumber(NextDropLine(file)));
    // This flag is compared after upper-casing but the ANSI flag below is not: "true" means local,
    // yet gives no ANSI.
    s.localMode = UpCaseAscii(NextDropLine(file)) == "TRUE";
    NextDropLine(file);
    s.minutesLeft = Minutes16(TextToNumber(NextDropLine(file)));
    bool ansi = NextDropLine(file) == "TRUE";
    s.graphicsMode = ansi ? 3 : 1;
    s.ansiCapable = ansi;
    NextDropLine(file);
    CloseDropFile(file);
}

void ReadInfoBbs() { ReadInfoBbsFile(DropFileName("info.bbs")); }

std::uint16_t ChainSecondsToMinutes(std::string_view line) {
    // Seconds in any decimal form: "1800", "1800.00", "1800.000000".
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    // TextToNumber gives 0 for text with a point, so the whole part is cut off first. Without a
    // point, substr takes the full line.
    std::size_t point = line.find('.');
    std::string_view whole = line.substr(0, point);
    if (point != std::string_view::npos &&
        line.substr(point + 1).find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    std::int32_t seconds = TextToNumber(whole);
    // The division drops the rest: "2259.58" becomes 2259 seconds and then 37 minutes.
    return Minutes16(seconds / 60);
}

void ReadChainTxtFile(std::string_view dosName) {
    auto& s = door::doorState;
    ReadDropLines(dosName, "Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\"", 23, [&](int n, const pc::Text& line) {
        switch (n) {
            case 2: {
                SplitNameResult name = SplitName(line, false);
                s.userFirstName = name.first;
                s.userLastName = name.last;
                break;
            }
            case 11: s.securityLevel = Low16(TextToNumber(line)); break;
            case 14:
                // Anything but "0" counts as ANSI, including the empty line of a file that ended
                // early.
                s.graphicsMode = line == "0" ? 1 : 3;
                s.ansiCapable = line != "0";
                break;
            case 15: s.localMode = line == "0"; break;
            case 16: s.minutesLeft = ChainSecondsToMinutes(line); break;
            case 20: s.baudRate = TextToNumber(line); break;
            case 21: s.comPort = Low8(TextToNumber(line)); break;
            case 22: s.bbsName = line; break;
            case 23: {
                SplitNameResult name = SplitName(line, false);
                s.sysopFirstName = name.first;
                s.sysopLastName = name.last;
                break;
            }
            default: break;
        }
    });
}

void ReadChainTxt() { ReadChainTxtFile(DropFileName("chain.txt")); }

}  // namespace dropfile
