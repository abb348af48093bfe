// Helpers for the drop-file tests: a fresh test machine and door state, and
// fixture files written into the test machine's directory.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace dropfile::testing {

// The program's command line; the PC keeps the pointers, so the texts live
// here until the next call.
inline void SetParameters(std::vector<std::string> parameters) {
    static std::vector<std::string> texts;
    static std::vector<char*> argv;
    texts = std::move(parameters);
    texts.insert(texts.begin(), "quellix");
    argv.clear();
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pc::SetCommandLine(static_cast<int>(texts.size()), argv.data());
}

// A fresh test machine (and door state) and an empty command line.
inline void StartCleanMachine() {
    pc::StartTestMachine();
    SetParameters({});
}

inline std::string FixturePath(std::string_view name) {
    return pc::TestDirectory() + "/" + std::string(name);
}

inline void WriteFixture(std::string_view name, std::string_view bytes) {
    std::ofstream out(FixturePath(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lines joined with CR LF, each line ended, as a DOS program writes them.
// A drop file of numbered lines (CR LF), with some of them replaced; a line
// without a number up to the last one is empty.
inline std::string Lines(std::map<int, std::string> all, const std::map<int, std::string>& replace) {
    for (const auto& [n, text] : replace) all[n] = text;
    std::string text;
    int last = all.empty() ? 0 : all.rbegin()->first;
    for (int n = 1; n <= last; ++n) text += (all.count(n) ? all[n] : std::string()) + "\r\n";
    return text;
}

inline std::string DosLines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// True when a row of the local screen starts with the text.
inline bool ScreenShows(std::string_view text) {
    for (int row = 1; row <= pc::kScreenRows; ++row)
        if (pc::ConRowText(row).rfind(text, 0) == 0) return true;
    return false;
}

// Runs code that may end the program; gives the exit code, or -1 when the
// program went on.
template <typename F>
int ExitCodeOf(F&& code) {
    try {
        code();
    } catch (const pc::ProgramEnded& ended) {
        return ended.exitCode;
    }
    return -1;
}

}  // namespace dropfile::testing
