// Choosing and reading the drop file the BBS wrote for the caller, and the
// small helpers every reader shares.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorstate/state.hpp"
#include "dropfile/line_words.hpp"
#include "pc/machine/counted_string.hpp"

namespace dropfile {

// Runs the reader for bbsType, then upper-cases the caller's names, sets
// ansiCapable and caps minutesLeft at maxTime.
void ReadDropFile(door::BbsType bbsType);

// "ERROR: " and the text on the local console with the file tried, two
// seconds, exit code 0.
[[noreturn]] void FatalDropFileError(std::string_view text, std::string_view dosName = {});

// The node's letter or number in DORINFOx.DEF: A to Z for 10 to 35, else
// the decimal digits.
pc::CountedString<3> NodeSuffix(std::uint8_t node);

struct SplitNameResult {
    pc::CountedString<30> first;
    pc::CountedString<30> last;
};
// The first word is the first name; every further word, run together without
// blanks, is the last name.
SplitNameResult SplitName(std::string_view text, bool upCase);

}  // namespace dropfile
