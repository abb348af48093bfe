// The reference of the idle benches: what the menu's arrow animation needs
// at the least, a wake-up every 100 ms and one write to each terminal named
// (as many bytes as the door sends it a pass; 0: it is only waited on).
// It runs until killed.
//
//   tick_writer TTY:BYTES [TTY:BYTES ...]
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    struct Terminal {
        int fd;
        std::size_t bytes;
    };
    std::vector<Terminal> terminals;
    std::vector<pollfd> waits;
    for (int i = 1; i < argc; ++i) {
        const char* colon = std::strrchr(argv[i], ':');
        if (colon == nullptr) return 2;
        const std::string path(argv[i], static_cast<std::size_t>(colon - argv[i]));
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) return 1;
        terminals.push_back({fd, static_cast<std::size_t>(std::atol(colon + 1))});
        waits.push_back({fd, POLLIN, 0});
    }
    const std::string frame(128, '-');
    for (;;) {
        poll(waits.data(), waits.size(), 100);
        for (const Terminal& t : terminals)
            if (t.bytes > 0 && write(t.fd, frame.data(), t.bytes < frame.size() ? t.bytes : frame.size()) < 0) return 1;
    }
}
