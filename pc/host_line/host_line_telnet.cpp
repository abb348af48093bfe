// The telnet layer: libtelnet keeps each option's state by the rules of
// RFC 1143 and answers what we do not support with a refusal; this file
// says what we support, takes the window size and terminal type, and
// turns CR NUL and CR LF into one CR.
#include "pc/host_line/internal/host_line_telnet.hpp"

#include <libtelnet.h>

#include <cstring>

#include "pc/machine/machine.hpp"

namespace pc {
namespace {

// Character mode for a caller: we echo, nobody sends go-ahead, every byte
// passes both ways; the caller may tell its window size and terminal type.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

void ReceiveData(TelnetLayer& layer, const char* data, std::size_t size) {
    std::size_t from = 0;
    if (layer.afterCr && size > 0) {
        layer.afterCr = false;
        if (data[0] == '\0' || data[0] == '\n') from = 1;
    }
    for (std::size_t i = from; i < size; ++i) {
        if (data[i] != '\r') continue;
        layer.toInput(layer.context, data + from, i + 1 - from);
        from = i + 1;
        if (from == size) {
            layer.afterCr = true;
        } else if (data[from] == '\0' || data[from] == '\n') {
            ++from;
            ++i;
        }
    }
    if (from < size) layer.toInput(layer.context, data + from, size - from);
}

void TakeWindowSize(TelnetLayer& layer, const telnet_event_t::subnegotiate_t& sub) {
    if (sub.telopt != TELNET_TELOPT_NAWS || sub.size != 4) return;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sub.buffer[i]); };
    layer.width = static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
    layer.height = static_cast<std::uint16_t>(byte(2) << 8 | byte(3));
    layer.windowAnswered = true;
}

void HandleEvent(telnet_t* session, telnet_event_t* event, void* context) {
    TelnetLayer& layer = *static_cast<TelnetLayer*>(context);
    switch (event->type) {
        case TELNET_EV_DATA: ReceiveData(layer, event->data.buffer, event->data.size); break;
        case TELNET_EV_SEND: layer.toWire(layer.context, event->data.buffer, event->data.size); break;
        case TELNET_EV_WILL:
            if (event->neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(session);
            break;
        case TELNET_EV_SUBNEGOTIATION: TakeWindowSize(layer, event->sub); break;
        case TELNET_EV_TTYPE:
            if (event->ttype.cmd == TELNET_TTYPE_IS && event->ttype.name != nullptr) {
                std::strncpy(layer.terminalType, event->ttype.name, sizeof layer.terminalType - 1);
                layer.terminalType[sizeof layer.terminalType - 1] = '\0';
            }
            break;
        default: break;  // other commands, warnings: nothing for the caller's data
    }
}

// Follows one byte; true when it takes a subnegotiation past its length.
bool Scan(TelnetLayer& layer, unsigned char byte) {
    switch (layer.scan) {
        case TelnetScan::Data:
            if (byte == TELNET_IAC) layer.scan = TelnetScan::Iac;
            return false;
        case TelnetScan::SubIac:
            if (byte == TELNET_IAC) {  // an FFh of the subnegotiation's own
                layer.scan = TelnetScan::Sub;
                ++layer.subBytes;
                return false;
            }
            if (byte == TELNET_SE) {
                layer.scan = TelnetScan::Data;
                return false;
            }
            [[fallthrough]];  // the subnegotiation ends; the byte is a command
        case TelnetScan::Iac:
            if (byte == TELNET_SB) {
                layer.scan = TelnetScan::Sub;
                layer.subBytes = 0;
                layer.subStartMs = MonotonicMs();
            } else if (byte >= TELNET_WILL && byte <= TELNET_DONT) {
                layer.scan = TelnetScan::Option;
                layer.verb = byte;
            } else {
                layer.scan = TelnetScan::Data;
            }
            return false;
        case TelnetScan::Option:
            // A refusal of what we asked for raises no event of libtelnet's.
            if (layer.verb == TELNET_WONT && byte == TELNET_TELOPT_NAWS) layer.windowAnswered = true;
            layer.scan = TelnetScan::Data;
            return false;
        case TelnetScan::Sub:
            if (byte == TELNET_IAC) {
                layer.scan = TelnetScan::SubIac;
                return false;
            }
            return ++layer.subBytes > kMaxSubnegotiation;
    }
    return false;
}

// Closes the open subnegotiation as if the far side had.
void EndSubnegotiation(TelnetLayer& layer) {
    static const char kEnd[] = {static_cast<char>(TELNET_IAC), static_cast<char>(TELNET_SE)};
    bool afterIac = layer.scan == TelnetScan::SubIac;
    layer.scan = TelnetScan::Data;
    telnet_recv(layer.session, afterIac ? kEnd + 1 : kEnd, afterIac ? 1 : 2);
}

bool InSubnegotiation(const TelnetLayer& layer) {
    return layer.scan == TelnetScan::Sub || layer.scan == TelnetScan::SubIac;
}

}  // namespace

bool TelnetStart(TelnetLayer& layer, TelnetSink toWire, TelnetSink toInput, void* context) {
    layer = TelnetLayer{};
    layer.toWire = toWire;
    layer.toInput = toInput;
    layer.context = context;
    layer.session = telnet_init(kOptions, HandleEvent, 0, &layer);
    if (layer.session == nullptr) return false;
    telnet_negotiate(layer.session, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(layer.session, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(layer.session, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(layer.session, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(layer.session, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(layer.session, TELNET_DO, TELNET_TELOPT_NAWS);
    telnet_negotiate(layer.session, TELNET_DO, TELNET_TELOPT_TTYPE);
    return true;
}

void TelnetReceive(TelnetLayer& layer, const char* data, std::size_t size) {
    if (layer.session == nullptr || size == 0) return;
    if (InSubnegotiation(layer) && MonotonicMs() - layer.subStartMs >= kMaxSubnegotiationMs)
        EndSubnegotiation(layer);
    std::size_t from = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (!Scan(layer, static_cast<unsigned char>(data[i]))) continue;
        if (i > from) telnet_recv(layer.session, data + from, i - from);
        EndSubnegotiation(layer);
        from = i;  // the byte past the bound is data
    }
    telnet_recv(layer.session, data + from, size - from);
}

void TelnetSend(TelnetLayer& layer, const char* data, std::size_t size) {
    if (layer.session != nullptr && size > 0) telnet_send(layer.session, data, size);
}

void TelnetEnd(TelnetLayer& layer) {
    if (layer.session != nullptr) telnet_free(layer.session);
    layer.session = nullptr;
}

}  // namespace pc
