// The program's last exit procedure: removes the presence file and writes
// ERROR.LOG after a run-time error or a non-zero exit code.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/counted_string.hpp"

namespace termination {

void ErrorLogExit();
void WriteErrorLog();

}  // namespace termination
