// The port layer's state and its dispatch to the selected driver.
#include "comm/port.hpp"

#include "comm/digi.hpp"
#include "comm/fossil.hpp"
#include "comm/uart.hpp"
#include "doorstate/state.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/state_reset.hpp"

namespace comm {

PortLayerState portLayer{CommDriver::Internal, 1, 2048, 2048, false, false};

namespace {

// A send that cannot go yet waits in the host wait; the first pass only lets
// the PC move queued output and input, later ones block a little.
constexpr std::int32_t kSendWaitMs = 5;

void SendWait(int pass) { pc::HostWait(pass == 0 ? 0 : kSendWaitMs); }

SendWaitHook sendWaitHook = nullptr;

// A send waiting since the given time may go on waiting: carrier is there
// and the line has not been stalled for too long.
bool MayWait(std::uint64_t since) {
    if (!CarrierDetected()) return false;
    const std::uint64_t waited = pc::MonotonicMs() - since;
    if (waited >= kLineStallMs) {
        GiveUpLine();
        return false;
    }
    if (waited < kSendWaitHookMs || sendWaitHook == nullptr) return true;
    sendWaitHook();
    return CarrierDetected();
}

// The FOSSIL waits inside its transmit function (and gives the byte up when
// the line makes no progress for a while): a call that took long shows the
// line holding back. While every call does, the line counts as stalled
// from the first of them.
std::uint64_t fossilHeldSince = 0;

void NoteFossilSend(std::uint64_t since) {
    if (pc::MonotonicMs() - since < kSendWaitHookMs) {
        fossilHeldSince = 0;
        return;
    }
    if (fossilHeldSince == 0) fossilHeldSince = since;
    MayWait(fossilHeldSince);
}

bool ContainsBnu(std::string_view text) {
    for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
        if (pc::UpCaseAscii(text.substr(i, 3)) == "BNU") return true;
    }
    return false;
}

// PortSendChar through the built-in driver once the first try found the
// port not ready: waits and tries again.
[[gnu::noinline]] void SendThroughUartWhenReady(char ch) {
    const std::uint64_t since = pc::MonotonicMs();
    for (int pass = 0;; ++pass) {
        if (!MayWait(since)) return;
        SendWait(pass);
        if (UartSendIfReady(portLayer.currentPort, ch)) return;
    }
}

}  // namespace

void InitPortLayer() {
    UartInit();
    ResetFossil();
    ResetDigi();
    portLayer = PortLayerState{CommDriver::Internal, 1, 2048, 2048, false, false};
    sendWaitHook = nullptr;
    fossilHeldSince = 0;
}

namespace {
const pc::StateReset reset{pc::StateOwner::Program, InitPortLayer};
}  // namespace

void LoadDefaultPorts(std::array<std::uint16_t, 4>& bases, std::array<std::uint8_t, 4>& irqs) {
    bases = DefaultPortTable.base;
    irqs = DefaultPortTable.irq;
}

void SetPortTable(const std::array<std::uint16_t, 4>& bases, const std::array<std::uint8_t, 4>& irqs) {
    UartSetPortTable(bases, irqs);
}

pc::Text SelectFossilDriver() {
    portLayer.commDriver = CommDriver::Fossil;
    pc::Text identification = GetPortInfo().identification;
    if (ContainsBnu(identification.view())) portLayer.bnuFossil = true;
    return identification;
}

pc::Text SelectDigiDriver() {
    portLayer.commDriver = CommDriver::Digi;
    return DigiIdentification();
}

void SelectInternalDriver() { portLayer.commDriver = CommDriver::Internal; }

void OpenPort(std::uint8_t port) {
    portLayer.currentPort = port;
    bool& portReady = door::doorState.portReady;
    switch (portLayer.commDriver) {
        case CommDriver::Fossil:
            fossil.fossilPort = static_cast<std::uint16_t>(port - 1);
            if (door::doorState.extendedFossil) {
                // The BBS left the FOSSIL set up for us: only empty its buffers.
                FossilPurgeOutput();
                FossilPurgeInput();
                portReady = true;
            } else {
                FossilClose();
                portReady = FossilOpen();
            }
            break;
        case CommDriver::Internal:
            UartCloseAll();
            portReady = UartOpen(port, portLayer.rxBufferSize, portLayer.txBufferSize);
            break;
        case CommDriver::Digi:
            digi.digiPort = static_cast<std::uint16_t>(port - 1);
            portReady = DigiOpen();
            break;
    }
}

void SetPortSpeed(std::int32_t bitsPerSecond) {
    switch (portLayer.commDriver) {
        case CommDriver::Fossil:
            if (!door::doorState.extendedFossil) FossilSetSpeed(bitsPerSecond, portLayer.bnuFossil);
            break;
        case CommDriver::Internal: UartSetParams(portLayer.currentPort, bitsPerSecond, 8, 'N', 1); break;
        case CommDriver::Digi: DigiSetSpeed(); break;
    }
}

void PortSendChar(char ch) {
    // A wait is timed from the first time the character could not go; the
    // FOSSIL's call is timed whole.
    std::uint64_t since = 0;
    switch (portLayer.commDriver) {
        case CommDriver::Fossil:
            since = pc::MonotonicMs();
            FossilSendChar(ch);
            NoteFossilSend(since);
            break;
        case CommDriver::Internal:
            // One character at a time: hand it over only when CTS is up and
            // the UART has taken the previous one.
            if (!UartSendIfReady(portLayer.currentPort, ch)) SendThroughUartWhenReady(ch);
            break;
        case CommDriver::Digi:
            for (int pass = 0; !digi.digiTransmitReady; ++pass) {
                if (pass == 0) since = pc::MonotonicMs();
                if (!MayWait(since)) return;  // refreshes digiTransmitReady
                if (!digi.digiTransmitReady) SendWait(pass);
            }
            DigiSendChar(ch);
            break;
    }
}

std::size_t PortSendBlock(std::string_view bytes) {
    std::size_t sent = 0;
    switch (portLayer.commDriver) {
        case CommDriver::Fossil: return FossilSendBlock(bytes.data(), bytes.size());
        case CommDriver::Internal: return UartSendWhileReady(portLayer.currentPort, bytes.data(), bytes.size());
        case CommDriver::Digi:
            while (sent < bytes.size() && digi.digiTransmitReady) DigiSendChar(bytes[sent++]);
            break;
    }
    return sent;
}

char PortReadChar() {
    switch (portLayer.commDriver) {
        case CommDriver::Fossil: {
            char ch = 0;
            FossilReadChar(ch);
            return ch;
        }
        case CommDriver::Internal: return UartReadChar(portLayer.currentPort);
        case CommDriver::Digi: return DigiReadChar();
    }
    return 0;
}

bool PortCharWaiting() {
    switch (portLayer.commDriver) {
        case CommDriver::Fossil: return FossilCharWaiting();
        case CommDriver::Internal: {
            // A full ring has no free space and still holds characters; a port
            // never opened has size and free space 0.
            std::uint8_t port = portLayer.currentPort;
            return UartRxFree(port) != UartPortState(port).rxSize;
        }
        case CommDriver::Digi: return DigiCharWaiting();
    }
    return false;
}

void SetSendWaitHook(SendWaitHook hook) { sendWaitHook = hook; }

void GiveUpLine() {
    if (portLayer.lineGivenUp) return;
    PurgeOutput();
    portLayer.lineGivenUp = true;
}

bool CarrierDetected() {
    if (portLayer.lineGivenUp) return false;
    switch (portLayer.commDriver) {
        case CommDriver::Fossil: return FossilCarrier();
        case CommDriver::Internal: return UartCarrier(portLayer.currentPort);
        case CommDriver::Digi: return DigiCarrier();
    }
    return false;
}

void DrainOutput() {
    if (portLayer.lineGivenUp) return;
    switch (portLayer.commDriver) {
        case CommDriver::Fossil: FossilDrainOutput(); break;
        case CommDriver::Internal: UartWaitDrained(portLayer.currentPort); break;
        case CommDriver::Digi: DigiFlush(); break;
    }
}

void PurgeOutput() {
    switch (portLayer.commDriver) {
        case CommDriver::Fossil: FossilPurgeOutput(); break;
        case CommDriver::Internal: UartClear(portLayer.currentPort, 'O'); break;
        case CommDriver::Digi: DigiFlush(); break;
    }
}

void ClosePort(std::uint8_t port) {
    switch (portLayer.commDriver) {
        case CommDriver::Fossil: FossilClose(); break;
        case CommDriver::Internal: UartClose(port); break;
        case CommDriver::Digi: break;  // the driver keeps the port for the BBS
    }
}

PortInfo GetPortInfo() {
    if (portLayer.commDriver == CommDriver::Fossil) return FossilPortInfo();
    return {};
}

}  // namespace comm
