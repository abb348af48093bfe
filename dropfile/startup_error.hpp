// Start-up errors on the local console, with what was looked for.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace dropfile {

// A file the door looked for: its DOS name and the setting that gave it.
struct TriedFile {
    std::string_view dosName;
    std::string_view setting;
};

// "Tried <DOS name> (<host path>), from <setting>": where an unmapped drive
// leaves no host path, the line names the QUELLIX_DRIVE_ variable it needs.
std::string TriedFileText(const TriedFile& tried);

// "ERROR: " and the text on the local console between two pairs of beeps,
// then one line for each file tried, then two seconds' pause.
void ShowStartupError(std::string_view text, std::initializer_list<TriedFile> tried = {});

// Where the drop file's directory came from, for TriedFile.
std::string_view DropFileSetting();

}  // namespace dropfile
