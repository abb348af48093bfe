// Output through the port layer and each of its drivers: how many bytes a
// second the door can hand to a caller's line, and what one character costs.
//
// Runs on the PC's test machine with a caller on COM1 behind a loopback host
// line (a socketpair). For each driver (the PC's FOSSIL on INT 14h, its
// DigiBoard driver, the built-in UART driver over the 8250 model) the bench
// sends 4 MiB with PortSendChar in 16 KiB pieces; after each piece it drains
// the port, lets the PC write its queues and reads everything off the far
// side, so the line never holds the sender back. "UART-block" sends each
// piece with PortSendBlock instead, as the door's texts and screen files go.
// The host's own figure is the same bytes written to a socketpair in 16 KiB
// writes and read back.
//
//   port_drivers_bench [MIB [DRIVER]]   (default 4; DRIVER alone, for callgrind)
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "comm/port.hpp"
#include "doorstate/state.hpp"
#include "pc/devices/digi_driver.hpp"
#include "pc/devices/fossil_driver.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/devices/io.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

constexpr std::size_t kPiece = 16384;

struct Clocks {
    double wall, cpu;
};

Clocks Now() {
    timespec wall{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &wall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return {static_cast<double>(wall.tv_sec) + static_cast<double>(wall.tv_nsec) / 1e9,
            static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9};
}

std::size_t DrainFar(int far) {
    std::size_t total = 0;
    char buffer[65536];
    for (;;) {
        pollfd p{far, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        ssize_t got = read(far, buffer, sizeof buffer);
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

std::string Piece() {
    // Screen-like bytes: text, colour sequences, box characters, line ends.
    std::string line = "\x1B[1;33m\xC9\xCD\xCD\xCD\xBB \x1B[0;36mNode 3  JANE CALLER   Reading messages\x1B[0m\r\n";
    std::string piece;
    while (piece.size() < kPiece) piece += line;
    piece.resize(kPiece);
    return piece;
}

void Report(const char* name, std::size_t bytes, Clocks start, Clocks end, double hostWall) {
    double wall = end.wall - start.wall;
    double cpu = end.cpu - start.cpu;
    double mbps = static_cast<double>(bytes) / wall / 1e6;
    std::printf("%-22s %10.1f MB/s %10.1f ns/char (cpu) %8.1f x host time\n", name, mbps,
                cpu / static_cast<double>(bytes) * 1e9, hostWall > 0 ? wall / hostWall : 1.0);
}

// The door's side: open COM1 through the driver and send everything.
std::size_t RunDriver(const char* name, std::size_t total, double hostWall) {
    pc::StartTestMachine();
    door::ResetDoorState();
    comm::InitPortLayer();
    comm::SetPortTable(door::doorState.portBase, door::doorState.portIrq);
    int far = pc::OpenLoopbackLine(1);
    std::string driver = name;
    const bool blocks = driver == "UART-block";
    if (driver == "FOSSIL") {
        pc::InstallFossilDriver();
        comm::SelectFossilDriver();
    } else if (driver == "DigiBoard") {
        pc::InstallDigiDriver();
        comm::SelectDigiDriver();
    } else {
        comm::SelectInternalDriver();
    }
    comm::OpenPort(1);
    comm::SetPortSpeed(115200);
    if (!door::doorState.portReady) {
        std::fprintf(stderr, "%s: the port did not open\n", name);
        std::exit(1);
    }
    const std::string piece = Piece();
    std::size_t received = 0;
    Clocks start = Now();
    for (std::size_t sent = 0; sent < total; sent += piece.size()) {
        if (blocks) {
            for (std::string_view rest = piece; !rest.empty();) {
                const std::size_t went = comm::PortSendBlock(rest);
                rest.remove_prefix(went);
                if (went == 0) pc::HostWait(0);
            }
        } else {
            for (char c : piece) comm::PortSendChar(c);
        }
        comm::DrainOutput();
        pc::HostWait(0);
        received += DrainFar(far);
    }
    for (int i = 0; i < 100 && received < total; ++i) {
        pc::HostWait(0);
        received += DrainFar(far);
    }
    Clocks end = Now();
    if (received != total) std::fprintf(stderr, "%s: %zu of %zu bytes arrived\n", name, received, total);
    Report(name, total, start, end, hostWall);
    close(far);
    pc::ResetHostLines();
    return received;
}

double RunHost(std::size_t total) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::exit(1);
    const std::string piece = Piece();
    std::size_t received = 0;
    Clocks start = Now();
    for (std::size_t sent = 0; sent < total; sent += piece.size()) {
        if (write(fds[0], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) std::exit(1);
        received += DrainFar(fds[1]);
    }
    Clocks end = Now();
    close(fds[0]);
    close(fds[1]);
    Report("host (write + read)", received, start, end, 0);
    return end.wall - start.wall;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4;
    if (mib == 0) mib = 4;
    std::size_t total = mib << 20;
    // A second argument runs that driver alone (for callgrind).
    const std::string only = argc > 2 ? argv[2] : "";
    std::printf("%zu MiB in %zu-byte pieces to a socketpair\n", mib, kPiece);
    double hostWall = RunHost(total);
    for (const char* driver : {"FOSSIL", "DigiBoard", "UART", "UART-block"})
        if (only.empty() || only == driver) RunDriver(driver, total, hostWall);
    return 0;
}
