// Stand-in until the local ANSI interpreter is built.
#include "door/local_ansi.hpp"

#include "pc/console.hpp"

namespace door {

void LocalAnsiChar(char ch) { pc::ConWriteChar(ch); }
void LocalAnsiWrite(std::string_view text) { pc::ConWrite(text); }
void ResetLocalAnsi() {}

}  // namespace door
