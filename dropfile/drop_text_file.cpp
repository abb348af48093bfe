// Reading text drop files line by line.
#include "dropfile/drop_text_file.hpp"

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/runtime.hpp"

namespace dropfile {

// Takes a text drop file from path to single lines: the name is joined to the drop-file path, the
// file opened, read line by line and closed. Opening hands its status back as a result, so a
// caller can choose between carrying on and ending the program; the other steps pass theirs to
// IoCheck at once.
pc::Text DropFileName(std::string_view fileName) {
    // No separator is added between the parts, so dropFilePath must already end with one.
    pc::Text name = door::doorState.dropFilePath;
    name += fileName;
    return name;
}

bool OpenDropText(pc::DosFile& file, std::string_view dosName) {
    pc::Assign(file, dosName);
    pc::ResetText(file, pc::kOpenRead | pc::kShareDenyNone);
    return pc::IoResult() == 0;
}

void OpenDropTextOrEnd(pc::DosFile& file, std::string_view dosName, std::string_view notice,
                       std::string_view openError) {
    ConsoleLine(notice);
    if (!OpenDropText(file, dosName)) FatalDropFileError(openError, dosName);
}

pc::Text NextDropLine(pc::DosFile& file) {
    pc::Text line;
    bool atEnd = pc::Eof(file);
    pc::IoCheck();
    if (atEnd) return line;  // a file that ends early reads as empty lines
    pc::ReadLine(file, line);
    pc::IoCheck();
    return line;
}

void CloseDropFile(pc::DosFile& file) {
    pc::Close(file);
    pc::IoCheck();
}

void ConsoleLine(std::string_view text) {
    pc::ConWriteLine(text);
    pc::IoCheck();
}

}  // namespace dropfile
