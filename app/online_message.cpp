// Stand-in until online messages are built.
#include "app/online_message.hpp"

namespace app {

void OnlineMessageMenu() {}
pc::Text EditLine(std::uint8_t, std::uint8_t, std::uint8_t) { return {}; }
void PollOnlineMessage() {}

}  // namespace app
