// The far side of a caller's line, read as fast as the line brings it: the
// reference reader of the display benches, so that what they time is the
// writer, not the reader.
//
// Makes a pty (or, with --socket, a socket pair), starts the command with
// the near side (as its standard output with --stdout; otherwise named to
// the door in QUELLIX_COM1, the pty's path or fd:3 for the socket, standard
// input and output /dev/null), and reads the far side through epoll in
// 64 KiB reads until the end text has come. Times from the start text (the
// first byte without one) to the end text's last byte, and reads the
// command's processor time over the same span from /proc/PID/schedstat.
//
//   line_reader [--socket] [--stdout] [--start TEXT] --end TEXT -- COMMAND [ARGS...]
//
// Prints one line: "bytes N seconds S cpu C" (bytes from the start text on).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The command's time on a processor so far, in seconds; negative when the
// kernel does not tell.
double RunSeconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return -1;
    unsigned long long ns = 0;
    const bool read = std::fscanf(file, "%llu", &ns) == 1;
    std::fclose(file);
    return read ? static_cast<double>(ns) / 1e9 : -1;
}

void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// Finds a text in a stream read in pieces: keeps what could be the start of
// a match across the end of a piece.
class Finder {
public:
    explicit Finder(std::string text) : text_(std::move(text)) {}
    // The offset in this piece just past the text's end, or -1.
    long Find(const char* data, std::size_t size) {
        std::string window = tail_ + std::string(data, size);
        const std::size_t at = window.find(text_);
        const std::size_t keep = text_.size() > 1 ? text_.size() - 1 : 0;
        tail_ = window.size() > keep ? window.substr(window.size() - keep) : window;
        if (at == std::string::npos) return -1;
        return static_cast<long>(at + text_.size()) - static_cast<long>(window.size() - size);
    }

private:
    std::string text_;
    std::string tail_;
};

int Usage() {
    std::fprintf(stderr, "usage: line_reader [--socket] [--stdout] [--start TEXT] --end TEXT -- COMMAND...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool socketLine = false, toStdout = false;
    std::string start, end;
    int arg = 1;
    for (; arg < argc && std::strcmp(argv[arg], "--") != 0; ++arg) {
        if (!std::strcmp(argv[arg], "--socket")) socketLine = true;
        else if (!std::strcmp(argv[arg], "--stdout")) toStdout = true;
        else if (!std::strcmp(argv[arg], "--start") && arg + 1 < argc) start = argv[++arg];
        else if (!std::strcmp(argv[arg], "--end") && arg + 1 < argc) end = argv[++arg];
        else return Usage();
    }
    if (end.empty() || arg + 1 >= argc) return Usage();
    char** command = argv + arg + 1;

    int far = -1, near = -1;
    std::string name;
    if (socketLine) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;
        far = pair[0];
        near = pair[1];
        name = "fd:3";
    } else {
        far = posix_openpt(O_RDWR | O_NOCTTY);
        if (far < 0 || grantpt(far) != 0 || unlockpt(far) != 0) return 1;
        name = ptsname(far);
        near = open(name.c_str(), O_RDWR | O_NOCTTY);  // held open: a pty without its near side reads as EIO
        if (near < 0) return 1;
        MakeRaw(far);
        MakeRaw(near);
    }

    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(toStdout ? near : null, 1);
        dup2(null, 2);
        if (!toStdout) {
            if (socketLine) dup2(near, 3);
            setenv("QUELLIX_COM1", name.c_str(), 1);
        }
        setsid();
        execvp(command[0], command);
        _exit(127);
    }
    if (socketLine) close(near);

    const int poller = epoll_create1(0);
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.fd = far;
    epoll_ctl(poller, EPOLL_CTL_ADD, far, &watch);

    Finder startFinder(start), endFinder(end);
    bool started = start.empty();
    double startTime = 0, startCpu = 0, endTime = 0, endCpu = 0;
    unsigned long long counted = 0;
    std::vector<char> buffer(65536);
    const double deadline = Now() + 120;
    bool ended = false;
    while (!ended && Now() < deadline) {
        epoll_event ready{};
        const int n = epoll_wait(poller, &ready, 1, 500);
        if (n <= 0) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;
            continue;
        }
        const ssize_t got = read(far, buffer.data(), buffer.size());
        if (got <= 0) break;
        std::size_t from = 0;
        if (!started) {
            const long at = startFinder.Find(buffer.data(), static_cast<std::size_t>(got));
            if (at < 0) continue;
            started = true;
            from = static_cast<std::size_t>(std::max(0L, at - static_cast<long>(start.size())));
        }
        if (startTime == 0) {
            startTime = Now();
            startCpu = RunSeconds(pid);
        }
        counted += static_cast<unsigned long long>(got) - from;
        if (endFinder.Find(buffer.data() + from, static_cast<std::size_t>(got) - from) >= 0) {
            endTime = Now();
            endCpu = RunSeconds(pid);
            ended = true;
        }
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    rusage usage{};
    wait4(pid, nullptr, 0, &usage);
    // A command that had ended by then: its whole time (its start-up is small beside the transfer).
    if (startCpu < 0 || endCpu < 0) {
        startCpu = 0;
        endCpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    if (!ended) {
        std::fprintf(stderr, "line_reader: the end text did not come (%llu bytes)\n", counted);
        return 1;
    }
    std::printf("bytes %llu seconds %.6f cpu %.6f\n", counted, endTime - startTime, endCpu - startCpu);
    return 0;
}
