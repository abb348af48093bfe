// The reference writer of the display benches: a file to standard output in
// blocks of 4 KiB (or the size given), as a plain program writing it would.
//
//   block_writer FILE [BLOCK]
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const long block = argc > 2 ? std::atol(argv[2]) : 4096;
    const int file = open(argv[1], O_RDONLY);
    if (file < 0 || block <= 0) return 1;
    std::vector<char> buffer(static_cast<std::size_t>(block));
    for (;;) {
        const ssize_t got = read(file, buffer.data(), buffer.size());
        if (got < 0) return 1;
        if (got == 0) return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(1, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) return 1;
            done += put;
        }
    }
}
