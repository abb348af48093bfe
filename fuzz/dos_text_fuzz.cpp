// The DOS layer's readers of outside data: a text file read line by line
// (checked against a plain model of the line rules, across buffer
// boundaries), and a DOS name from the input resolved and searched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "fuzz_support.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/machine_settings.hpp"

namespace {

// The lines a reader must see: the file ends at Ctrl-Z, a line at LF, a CR
// just before the LF (or the end) is dropped, 255 bytes of each are kept.
std::vector<std::string> ModelLines(std::string_view bytes) {
    std::size_t z = bytes.find('\x1A');
    if (z != std::string_view::npos) bytes = bytes.substr(0, z);
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        std::size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line.substr(0, 255));
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshProgram();
    std::string_view input(reinterpret_cast<const char*>(data), size);

    fuzz::WriteInput("INPUT.TXT", data, size);
    pc::DosFile file;
    pc::Assign(file, "input.txt");
    pc::ResetText(file);
    if (pc::IoResult() != 0) std::abort();
    std::vector<std::string> lines;
    while (!pc::Eof(file) && lines.size() <= size) {
        pc::Text line;
        pc::ReadLine(file, line);
        lines.push_back(line.str());
    }
    pc::Close(file);
    if (pc::IoResult() != 0 || lines != ModelLines(input)) std::abort();

    // The first line as a DOS name and a search pattern (resolving and
    // searching only: nothing named by the input is opened). The drive's
    // root is the test machine's directory, and a name that climbs out of
    // it is only resolved: the host's own directories are not searched.
    static const bool rootMapped = [] {
        char* cwd = getcwd(nullptr, 0);
        pc::MachineSettings settings;
        settings.drives['C' - 'A'] = cwd;
        pc::SetMachineSettings(settings);
        std::free(cwd);
        return true;
    }();
    (void)rootMapped;
    std::string name(input.substr(0, input.find_first_of("\r\n")));
    name.erase(0, name.find_first_not_of(' '));  // as DOS ignores them
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.insert(0, "C:");
    std::string host = pc::HostPath(name);
    if (name.find("..") != std::string::npos) return 0;
    (void)host;
    pc::SearchRec search;
    for (int r = pc::FindFirst(name, pc::kAnyFileAttribute, search), n = 0; r == 0 && n < 100; ++n)
        r = pc::FindNext(search);
    return 0;
}
