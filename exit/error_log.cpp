// Stand-in until the error log is built.
#include "exit/error_log.hpp"

namespace termination {

void ErrorLogExit() {}
void WriteErrorLog() {}

}  // namespace termination
