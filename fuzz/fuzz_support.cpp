// Shared set-up of the fuzz targets.
#include "fuzz_support.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "comm/port.hpp"
#include "doorstate/state.hpp"
#include "pc/dos/dos.hpp"
#include "pc/devices/fossil_driver.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/devices/io.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace fuzz {

void FreshProgram() {
    static bool started = false;
    if (!started) {
        pc::StartTestMachine();
        started = true;
    }
    pc::ResetProgramState();
}

void WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
    pc::DosFile file;
    pc::Assign(file, name);
    // A record size of 1 makes the counts given to BlockWrite plain bytes.
    pc::Rewrite(file, 1);
    if (pc::IoResult() != 0) return;
    while (size > 0) {
        // The count is 16 bits wide, so longer input goes out in pieces: 70000 bytes become 32768,
        // 32768 and 4464.
        auto chunk = static_cast<std::uint16_t>(size > 32768 ? 32768 : size);
        pc::BlockWrite(file, data, chunk);
        data += chunk;
        size -= chunk;
    }
    pc::Close(file);
    pc::IoResult();
}

// Returns count parts for any count of 1 or more, however short the input. The parts are views
// into data, so they are valid only as long as it is.
std::vector<std::string_view> SplitInput(const std::uint8_t* data, std::size_t size, int count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    for (int i = 1; i < count; ++i) {
        std::size_t n = 0;
        if (rest.size() >= 2) {
            // With count 2, the bytes 03 00 a b c d give n = 3, so the first part is "abc" and the
            // last is "d".
            n = static_cast<std::uint8_t>(rest[0]) | static_cast<std::size_t>(static_cast<std::uint8_t>(rest[1])) << 8;
            rest.remove_prefix(2);
        } else {
            // A single leftover byte cannot hold a size; it is dropped, and this part and all
            // later ones are empty.
            rest = {};
        }
        n = std::min(n, rest.size());
        parts.push_back(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    parts.push_back(rest);
    return parts;
}

namespace {

// The far side's descriptor, or -1 while no caller is connected.
int callerFar = -1;
std::string callerBytes;

// Runs both as a flush handler during waits and directly from CallerReceived; each call appends,
// so the bytes stay in the order they arrived.
void CollectCallerBytes() {
    if (callerFar >= 0) callerBytes += pc::LoopbackRead(callerFar);
}

}  // namespace

void OpenCaller() {
    pc::ResetHostLines();
    pc::ResetIo();
    comm::InitPortLayer();
    comm::SetPortTable(door::doorState.portBase, door::doorState.portIrq);
    callerFar = pc::OpenLoopbackLine(1);
    if (callerFar < 0) std::abort();
    callerBytes.clear();
    // Added only after callerFar is set and the old bytes are cleared, so the handler collects for
    // this caller alone.
    pc::AddFlushHandler(CollectCallerBytes);
    pc::InstallFossilDriver();
    door::doorState.useFossil = true;
    comm::SelectFossilDriver();
    comm::OpenPort(1);
    comm::SetPortSpeed(38400);
    if (!door::doorState.portReady) std::abort();
    door::doorState.comPort = 1;
    door::doorState.localMode = false;
}

std::string CallerReceived() {
    // Stops after two rounds in a row that bring nothing new; any new byte sets the count back to
    // 0, so output still on its way is waited for.
    for (int quiet = 0; quiet < 2;) {
        comm::DrainOutput();
        pc::HostWait(0);
        const std::size_t before = callerBytes.size();
        CollectCallerBytes();
        quiet = callerBytes.size() == before ? quiet + 1 : 0;
    }
    return callerBytes;
}

void CloseCaller() {
    // The handler goes first, so no later wait reads from a line that has been hung up.
    pc::RemoveFlushHandler(CollectCallerBytes);
    if (callerFar >= 0) pc::LoopbackHangUp(callerFar);
    callerFar = -1;
    pc::ResetHostLines();
}

std::vector<int> OpenFiles() {
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    // Listing the directory opens a descriptor of its own, which must not be reported.
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        struct stat st {};
        // Sockets, pipes and terminals are passed over, so a caller's line does not count as an
        // open file.
        if (fd != own && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fds.push_back(fd);
    }
    closedir(dir);
    return fds;
}

void CloseFilesOpenedSince(const std::vector<int>& before, bool programEnded) {
    for (int fd : OpenFiles()) {
        // Compares numbers only: a file closed and another opened under the same descriptor during
        // the run counts as open before.
        if (std::find(before.begin(), before.end(), fd) != before.end()) continue;
        if (!programEnded) {
            std::fprintf(stderr, "fuzz: the reader returned with a file left open (descriptor %d)\n", fd);
            std::abort();
        }
        close(fd);
    }
}

}  // namespace fuzz
