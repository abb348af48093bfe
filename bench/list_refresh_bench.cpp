// One refresh of the who's-online list with 9 nodes, drawn whole (as after
// a chat, where nothing of it is known to be on the screens) and with nothing
// changed since the last drawing: the processor time each takes and the
// bytes each sends to the caller.
//
// Runs on the PC's test machine (files in a temporary directory, virtual
// clock) with the demo's layout, a BBS written by concord-sim's layouts
// (9 nodes, every kind of row), and a caller on COM1 behind a loopback line
// driven by the built-in UART driver. Each round draws the list once as the
// menu loop's refresh does (no screen file), then reads what arrived on the
// far side of the line. The files are the same in every round.
//
//   list_refresh_bench [ROUNDS]     (default 2000)
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/drawn_list.hpp"
#include "app/node_list.hpp"
#include "app/test_bbs.hpp"
#include "comm/port.hpp"
#include "doorstate/state.hpp"
#include "pc/devices/fossil_driver.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/devices/io.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Everything the far side of the line holds now.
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

std::size_t FlushToFar(int far) {
    comm::DrainOutput();
    pc::HostWait(0);
    return DrainFar(far);
}

void WriteDemoBbs() {
    std::ifstream source(QUELLIX_SOURCE_DIR "/demo/quellix.ctl", std::ios::binary);
    std::string ctl((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    if (ctl.empty()) {
        std::fprintf(stderr, "cannot read demo/quellix.ctl\n");
        std::exit(1);
    }
    // The BBS files in the current directory.
    std::size_t at = ctl.find("NODEPATH=C:\\CONCORD\\");
    ctl.replace(at, std::string("NODEPATH=C:\\CONCORD\\").size(), "NODEPATH=");
    std::ofstream("quellix.ctl", std::ios::binary) << ctl;
    // Every kind of row: callers in each activity, a door with and without
    // a userdoes file, this program, logging in as NN, idle and down nodes.
    testbbs::WriteNodes({
        {"SYSTEM MAINTENANCE", 6, 0, "Sysop console", "QUELLIX"},
        {"ANNA BERG", 1, 288, "Hamburg, DE"},
        {"NN", 7, 144, "Kiel, DE"},
        {"LENA VOSS", 6, 24, "Bremen, DE", "Legend of the Red Dragon"},
        {"JAN DEKKER", 3, 336, "Utrecht, NL"},
        {"", 0},
        {"MARIA ROSSI", 6, 96, "Bologna, IT", "Tradewars 2002"},
        {"PETER HOLM", 0, 288, "Aarhus, DK", "", 1},
        {"TOM BAKER", 4, 288, "Leeds, UK"},
    });
    std::ofstream("whoruns.1");
    std::ofstream("userdoes.7", std::ios::binary) << "Trading on sector 42\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const std::string driver = argc > 2 ? argv[2] : "uart";  // uart or fossil
    pc::StartTestMachine();
    WriteDemoBbs();

    comm::InitPortLayer();
    comm::SetPortTable(door::doorState.portBase, door::doorState.portIrq);
    int far = pc::OpenLoopbackLine(1);
    int big = 1 << 22;
    setsockopt(far, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    if (driver == "fossil") {
        pc::InstallFossilDriver();
        comm::SelectFossilDriver();
    } else {
        comm::SelectInternalDriver();
    }
    comm::OpenPort(1);
    comm::SetPortSpeed(38400);
    door::doorState.comPort = 1;
    door::doorState.portOpen = true;
    door::doorState.localMode = false;
    door::doorState.graphicsMode = 3;

    app::DrawNodeList(false);  // warm up: files cached, settings read
    FlushToFar(far);

    for (const bool whole : {true, false}) {
        std::vector<double> seconds;
        std::vector<std::size_t> bytes;
        seconds.reserve(static_cast<std::size_t>(rounds));
        for (int i = 0; i < rounds; ++i) {
            if (whole) app::ForgetDrawnList();
            double start = ProcessSeconds();
            app::DrawNodeList(false);
            std::size_t sent = FlushToFar(far);
            seconds.push_back(ProcessSeconds() - start);
            bytes.push_back(sent);
        }
        std::sort(seconds.begin(), seconds.end());
        std::sort(bytes.begin(), bytes.end());
        double total = 0;
        for (double s : seconds) total += s;
        std::printf("list refresh, 9 nodes, %s, %d rounds, driver %s\n", whole ? "drawn whole" : "nothing changed",
                    rounds, driver.c_str());
        std::printf("processor time per refresh: median %.1f us, mean %.1f us, 95th percentile %.1f us\n",
                    seconds[seconds.size() / 2] * 1e6, total / rounds * 1e6,
                    seconds[seconds.size() * 95 / 100] * 1e6);
        std::printf("bytes sent to the caller per refresh: %zu (min %zu, max %zu)\n", bytes[bytes.size() / 2],
                    bytes.front(), bytes.back());
    }
    close(far);
    return 0;
}
