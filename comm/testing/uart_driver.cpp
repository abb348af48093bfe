// The built-in UART driver's flags, read from its record.
#include "comm/testing/uart_driver.hpp"

#include "comm/internal/uart_driver.hpp"

namespace comm {

UartDriverState UartDriver() {
    const uart_detail::Driver& d = uart_detail::driver;
    return UartDriverState{d.savedIer, d.cascadeIrq, d.slaveEoi};
}

}  // namespace comm
