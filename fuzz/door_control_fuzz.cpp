// The door control file and the command line: the input's first line is the
// command line (words split at blanks), the rest is quellix.ini.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dropfile/control_file.hpp"
#include "fuzz_support.hpp"
#include "pc/dos/dos.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshProgram();
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t newline = input.find('\n');
    // Without a newline the whole input is the command line and the control file is written empty.
    std::string commandLine = input.substr(0, newline == std::string::npos ? input.size() : newline);
    std::string file = newline == std::string::npos ? std::string() : input.substr(newline + 1);

    // Static, so the pointers handed to SetCommandLine still point at live text after this
    // function returns.
    static std::vector<std::string> words;
    static std::vector<char*> argv;
    words.assign(1, "quellix");
    // Runs of blanks give no empty words: "A  B" yields A at 0, nothing at 2 where end equals pos,
    // then B at 3.
    for (std::size_t pos = 0; pos < commandLine.size();) {
        std::size_t end = commandLine.find(' ', pos);
        if (end == std::string::npos) end = commandLine.size();
        if (end > pos) words.push_back(commandLine.substr(pos, end - pos));
        pos = end + 1;
    }
    // Filled only once words is complete, since a growing vector may move its strings and leave
    // earlier pointers dangling.
    argv.clear();
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pc::SetCommandLine(static_cast<int>(words.size()), argv.data());

    fuzz::WriteInput("quellix.ini", reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    fuzz::Run([] { dropfile::ReadDoorControlFile("quellix.ini"); });
    return 0;
}
