// The DOS services on the test machine: the calls they answered, and the
// system they pretend to be.
#pragma once

#include <cstdint>

#include "pc/dos/dos_services.hpp"

namespace pc {

// The calls the services answered since the log was cleared, oldest first,
// so that a test sees which presence tests were made and which way a slice
// was given up. The log keeps the first kServiceLogSize calls; `total`
// counts them all.
struct ServiceCall {
    std::uint8_t vector = 0;
    std::uint16_t ax = 0;
};
constexpr int kServiceLogSize = 64;
struct ServiceLog {
    ServiceCall calls[kServiceLogSize];
    int total = 0;
};
const ServiceLog& GetServiceLog();
void ClearServiceLog();

// The services installed again for the system, as QUELLIX_MULTITASKER
// would name it.
void SetEmulatedSystem(EmulatedSystem system);

// The test machine's start: the log between the program and the services.
void LogDosServices();

}  // namespace pc
