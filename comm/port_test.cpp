// The port layer's start state and its port table.
#include "comm/port.hpp"

#include <gtest/gtest.h>

#include "comm/digi.hpp"
#include "comm/fossil.hpp"
#include "comm/uart.hpp"
#include "doorstate/state.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

// InitPortLayer must overwrite whatever an earlier run left, so the test first dirties the port
// layer, the FOSSIL port and the Digi port, then checks the start values. The port table is
// checked twice: as the defaults handed out, and as a custom table seen from the UART driver's own
// records.
TEST(PortLayer, StartStateAndPortTables) {
    pc::StartTestMachine();
    door::ResetDoorState();
    // The driver, port and buffer sizes all differ from the start state, so a field that is not
    // reset shows up below.
    comm::portLayer = {comm::CommDriver::Digi, 3, 1, 1, true, false};
    comm::fossil.fossilPort = 2;
    comm::digi.digiPort = 3;
    comm::InitPortLayer();
    EXPECT_EQ(comm::portLayer.commDriver, comm::CommDriver::Internal);
    EXPECT_EQ(comm::portLayer.currentPort, 1);
    EXPECT_EQ(comm::portLayer.rxBufferSize, 2048);
    EXPECT_EQ(comm::portLayer.txBufferSize, 2048);
    EXPECT_FALSE(comm::portLayer.bnuFossil);
    EXPECT_EQ(comm::fossil.fossilPort, 0);
    EXPECT_EQ(comm::digi.digiPort, 0);

    std::array<std::uint16_t, 4> bases{};
    std::array<std::uint8_t, 4> irqs{};
    comm::LoadDefaultPorts(bases, irqs);
    EXPECT_EQ(bases, (std::array<std::uint16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
    EXPECT_EQ(irqs, (std::array<std::uint8_t, 4>{4, 3, 4, 3}));
    EXPECT_EQ(comm::DefaultPortTable.portCount, 4);

    // PORT1..PORT4 settings reach the built-in driver in port order.
    comm::SetPortTable({0x3E8, 0x2E8, 0x2F8, 0x3F8}, {10, 5, 3, 4});
    // Ports count from 1 and the arrays from 0: port 1 must show 0x3E8 and IRQ 10.
    for (std::uint8_t port = 1; port <= 4; ++port) {
        SCOPED_TRACE(int{port});
        const comm::UartPort& uart = comm::UartPortState(port);
        EXPECT_EQ(uart.baseAddress, (std::array<std::uint16_t, 4>{0x3E8, 0x2E8, 0x2F8, 0x3F8}[port - 1]));
        EXPECT_EQ(uart.irq, (std::array<std::uint8_t, 4>{10, 5, 3, 4}[port - 1]));
    }
}

}  // namespace
