// The bytes a caller's line brings in: the input arrives on a loopback host
// line behind COM2 and is read through the port layer over the built-in
// UART, the FOSSIL or the DigiBoard driver, either as the port layer hands it
// out (every byte must come through, in order) or as the door's key reader
// sees it (cursor-key sequences decoded, the caller's line only).
//
// The first byte chooses: bits 0-1 the driver (Fossil, UART, DigiBoard),
// bit 2 the key reader instead of the plain port reads, bit 3 the status
// line on, bit 4 an extended FOSSIL; bits 5-7 the size of the pieces the far
// side writes (1 to 8 times 16 bytes).
#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/port.hpp"
#include "door/input.hpp"
#include "doorstate/state.hpp"
#include "fuzz_support.hpp"
#include "pc/devices/digi_driver.hpp"
#include "pc/devices/fossil_driver.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/devices/io.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

// Fits every driver's receive buffer, so nothing may be lost on the way.
constexpr std::size_t kMaxInput = 1024;
constexpr int kLine = 2;

// Writes all of it to the far side (a socketpair takes this much at once).
bool WriteFar(int far, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(far, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// What the port layer has, taken as the program takes it.
void ReadWaiting(std::string& got) {
    for (int i = 0; i < 8192 && comm::PortCharWaiting(); ++i) got += comm::PortReadChar();
}

void Setup(std::uint8_t choice, int& far) {
    pc::StartTestMachine();
    fuzz::FreshProgram();
    comm::InitPortLayer();
    comm::SetPortTable(door::doorState.portBase, door::doorState.portIrq);
    far = pc::OpenLoopbackLine(kLine);
    if (far < 0) std::abort();
    door::doorState.localMode = false;
    door::doorState.statusLineOn = (choice & 0x08) != 0;
    switch (choice % 4) {
        case 0:
        case 3:
            pc::InstallFossilDriver();
            door::doorState.useFossil = true;
            door::doorState.extendedFossil = (choice & 0x10) != 0;
            comm::SelectFossilDriver();
            break;
        case 1:
            comm::SelectInternalDriver();
            break;
        case 2:
            pc::InstallDigiDriver();
            comm::SelectDigiDriver();
            break;
    }
    comm::OpenPort(kLine);
    comm::SetPortSpeed(38400);
    if (!door::doorState.portReady) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kMaxInput + 1) return 0;
    const std::uint8_t choice = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t piece = 16u * ((choice >> 5) + 1u);
    int far = -1;
    Setup(choice, far);

    if ((choice & 0x04) == 0) {
        // Plain port reads between the far side's writes.
        std::string got;
        for (std::size_t pos = 0; pos < input.size(); pos += piece) {
            std::size_t n = input.size() - pos < piece ? input.size() - pos : piece;
            if (!WriteFar(far, input.data() + pos, n)) std::abort();
            pc::HostWait(0);
            ReadWaiting(got);
        }
        for (int i = 0; i < 20 && got.size() < input.size(); ++i) {
            pc::HostWait(1);
            ReadWaiting(got);
        }
        if (got != input) std::abort();
        if (!comm::CarrierDetected()) std::abort();
    } else {
        // The key reader: a few keys after the input complete any sequence
        // it leaves open, then the caller hangs up, which ends the program.
        std::string line = input + "AAAA";
        if (!WriteFar(far, line.data(), line.size())) std::abort();
        pc::HostWait(0);
        fuzz::Run([&] {
            for (std::size_t keys = 0; keys <= line.size(); ++keys) door::PollKey();
        });
        close(far);
        far = -1;
        fuzz::Run([&] {
            // Carrier loss is seen at the next wait for a key (after any
            // keys the line still held).
            for (std::size_t i = 0; i <= line.size(); ++i) door::WaitKey();
            std::abort();  // the hang-up was never noticed
        });
    }
    if (far >= 0) close(far);
    pc::ResetHostLines();
    return 0;
}
