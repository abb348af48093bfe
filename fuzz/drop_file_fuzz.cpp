// Every drop-file reader: the first byte chooses the BBS kind, the rest is
// the drop file it reads.
#include <array>
#include <cstddef>
#include <cstdint>

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "fuzz_support.hpp"

namespace {

constexpr std::array<std::uint8_t, 13> kKinds = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr const char* kFileNames[] = {"DORINFO1.DEF", "PCBOARD.SYS", "CHAIN.TXT",  "INFO.BBS",
                                      "DOOR.SYS",     "SFDOORS.DAT", "JUMPER.DAT", "TRIBBS.SYS", "DOOR32.SYS"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::FreshProgram();
    const auto kind = static_cast<door::BbsType>(kKinds[data[0] % kKinds.size()]);
    for (const char* name : kFileNames) fuzz::WriteInput(name, data + 1, size - 1);
    door::doorState.bbsType = kind;
    fuzz::Run([kind] { dropfile::ReadDropFile(kind); });
    return 0;
}
