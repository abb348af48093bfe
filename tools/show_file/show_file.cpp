// show_file: shows a screen file as the door shows it to a caller, on the
// local console and, with -p, to a caller on a COM port, so that a sysop can
// check his screen files (and we can time the display).
//
//   show_file [-l level] [-p port] [-f] [-n] NAME
//
//   -l level  the caller's display level (0-5, default 3: .ANS, .ASC, bare)
//   -p port   also send the file to the caller on COM<port> (QUELLIX_COM<port>
//             names the host line); without it the run is local
//   -f        reach the port through the FOSSIL driver instead of the UART
//   -n        do not wait for a key at the end
//
// While the file is shown, Ctrl-S pauses and Ctrl-C or Ctrl-K aborts, from
// either side. The exit code is 0, or 1 when the port could not be opened.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "comm/port.hpp"
#include "door/input.hpp"
#include "door/local_ansi.hpp"
#include "door/output.hpp"
#include "door/start.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/start.hpp"
#include "pc/machine/runtime.hpp"

namespace {

void Usage() {
    std::fputs("usage: show_file [-l level] [-p port] [-f] [-n] NAME\n", stderr);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    int level = 3;
    int port = 0;
    bool fossil = false;
    bool wait = true;
    std::string name;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-l" && i + 1 < argc) {
            level = std::atoi(argv[++i]);
        } else if (arg == "-p" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "-f") {
            fossil = true;
        } else if (arg == "-n") {
            wait = false;
        } else if (!arg.empty() && arg[0] != '-' && name.empty()) {
            name = arg;
        } else {
            Usage();
        }
    }
    if (name.empty() || level < 0 || level > 255 || port < 0 || port > 4) Usage();

    pc::StartMachine(argc, argv);
    door::ResetDoorState();
    // The port layer, the multitasker and the hang-up of a local run, as the
    // door's own start sets them up.
    door::InitDoorKit();
    comm::LoadDefaultPorts(door::doorState.portBase, door::doorState.portIrq);
    comm::SetPortTable(door::doorState.portBase, door::doorState.portIrq);
    door::ResetLocalAnsi();
    door::doorState.graphicsMode = static_cast<std::uint8_t>(level);
    door::doorState.statusLineOn = false;
    door::doorState.localMode = port == 0;
    pc::ConWindow(1, 1, 80, door::doorState.screenRows - 1);
    pc::ConClrScr();

    if (port != 0) {
        door::doorState.comPort = static_cast<std::uint8_t>(port);
        if (fossil) {
            comm::SelectFossilDriver();
        } else {
            comm::SelectInternalDriver();
        }
        comm::OpenPort(door::doorState.comPort);
        if (!door::doorState.portReady) {
            pc::ConWriteLine("The port could not be opened.");
            pc::Halt(1);
        }
        comm::SetPortSpeed(38400);
    }

    door::DisplayFile(name);
    if (wait) door::GetKey();
    if (port != 0) {
        comm::DrainOutput();
        comm::ClosePort(door::doorState.comPort);
    }
    pc::Halt(0);
}
