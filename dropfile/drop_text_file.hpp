// Line-by-line reading of a text drop file, shared by the text readers:
// lines of at most 255 bytes, and empty lines past the end of the file.
#pragma once

#include <string_view>

#include "pc/machine/counted_string.hpp"
#include "pc/dos/dos.hpp"

namespace dropfile {

// dropFilePath followed by the file's name.
pc::Text DropFileName(std::string_view fileName);

// Opens the file for reading; false when it cannot be opened.
bool OpenDropText(pc::DosFile& file, std::string_view dosName);
// The notice on the local console, then the file opened for reading; a file
// that does not open ends the program with openError.
void OpenDropTextOrEnd(pc::DosFile& file, std::string_view dosName, std::string_view notice,
                       std::string_view openError);
// The next line, or an empty text once the file has ended.
pc::Text NextDropLine(pc::DosFile& file);
void CloseDropFile(pc::DosFile& file);
// OpenDropTextOrEnd, then take(n, line) for lines 1 to lineCount, then the
// file closed.
template <typename Take>
void ReadDropLines(std::string_view dosName, std::string_view notice, std::string_view openError, int lineCount,
                   Take take) {
    pc::DosFile file;
    OpenDropTextOrEnd(file, dosName, notice, openError);
    for (int n = 1; n <= lineCount; ++n) take(n, NextDropLine(file));
    CloseDropFile(file);
}

// A line written on the local console (the "Opening" notices).
void ConsoleLine(std::string_view text);

}  // namespace dropfile
