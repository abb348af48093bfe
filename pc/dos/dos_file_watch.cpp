// The file watch: one inotify descriptor on the file's directory, joined to
// the host wait, so that the wait ends when the file arrives.
#include "pc/dos/dos_file_watch.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

#include "pc/dos/internal/dos_host.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {

namespace {

struct FileWatch {
    int fd = -1;
    Text dosName;   // as given, to know a name watched already
    Text fileName;  // the last part, compared without regard to case
    bool arrived = false;
};
FileWatch watch;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void TakeEvents(int fd, short, void*) {
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got <= 0) return;  // EAGAIN: all taken
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            // A lost event may have been the file's.
            if ((event->mask & IN_Q_OVERFLOW) != 0 ||
                (event->len > 0 && SameIgnoringCase(event->name, watch.fileName)))
                watch.arrived = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace

bool WatchForFile(std::string_view dosName) {
    if (watch.fd >= 0 && watch.dosName == dosName) return true;
    StopFileWatch();
    const std::size_t cut = dosName.find_last_of("\\/:");
    const std::string_view directory = cut == std::string_view::npos ? std::string_view{} : dosName.substr(0, cut + 1);
    std::string hostDirectory = ".";
    if (!directory.empty() && dosinternal::ResolveDosName(directory, hostDirectory) != 0) return false;
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    if (inotify_add_watch(fd, hostDirectory.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        close(fd);
        return false;
    }
    watch.fd = fd;
    watch.dosName = dosName;
    watch.fileName = dosName.substr(cut == std::string_view::npos ? 0 : cut + 1);
    AddWaitSource(fd, POLLIN, TakeEvents, nullptr);
    return true;
}

bool FileArrived() { return watch.arrived; }

void ClearFileArrived() { watch.arrived = false; }

void StopFileWatch() {
    if (watch.fd >= 0) {
        RemoveWaitSource(watch.fd);
        close(watch.fd);
    }
    watch = FileWatch{};
}

namespace {
const StateReset reset{StateOwner::Machine, StopFileWatch};
}  // namespace

}  // namespace pc
