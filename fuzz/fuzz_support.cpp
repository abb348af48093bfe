// Shared set-up of the fuzz targets.
#include "fuzz_support.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "doorstate/state.hpp"
#include "pc/dos.hpp"
#include "pc/machine.hpp"
#include "pc/runtime.hpp"

namespace fuzz {

void FreshProgram() {
    static bool started = false;
    if (!started) {
        pc::StartTestMachine();
        started = true;
    }
    pc::ResetRuntime();
    pc::SetHaltThrows(true);
    door::ResetDoorState();
    app::ResetAppState();
    app::ResetAppSettings();
}

void WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
    pc::DosFile file;
    pc::Assign(file, name);
    pc::Rewrite(file, 1);
    if (pc::IoResult() != 0) return;
    while (size > 0) {
        auto chunk = static_cast<std::uint16_t>(size > 32768 ? 32768 : size);
        pc::BlockWrite(file, data, chunk);
        data += chunk;
        size -= chunk;
    }
    pc::Close(file);
    pc::IoResult();
}

std::vector<int> OpenFiles() {
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        struct stat st {};
        if (fd != own && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fds.push_back(fd);
    }
    closedir(dir);
    return fds;
}

void CloseFilesOpenedSince(const std::vector<int>& before, bool programEnded) {
    for (int fd : OpenFiles()) {
        if (std::find(before.begin(), before.end(), fd) != before.end()) continue;
        if (!programEnded) {
            std::fprintf(stderr, "fuzz: the reader returned with a file left open (descriptor %d)\n", fd);
            std::abort();
        }
        close(fd);
    }
}

}  // namespace fuzz
