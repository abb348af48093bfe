// The menu's watch over the messages this door sent.
#include "app/message_watch.hpp"

#include "app/app_state.hpp"
#include "app/menu_bar.hpp"
#include "app/message_outbox.hpp"
#include "app/node_cursor.hpp"
#include "app/text_helpers.hpp"
#include "door/output.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/state_reset.hpp"

namespace app {

namespace {

// A look every half second: a read message is told within about a second
// and a half, the fades included.
constexpr std::uint8_t kTicksPerLook = 5;
// How long a caption of the watch stands in full before it fades out.
constexpr std::uint16_t kShownMs = 1500;

std::uint8_t ticks = 0;

void ShowForAMoment(std::string_view text) {
    FadeInCaption(text);
    pc::Delay(kShownMs);
    FadeOutCaption(text);
}

void ShowReceipt(std::uint8_t node) {
    Text text = "Node ";
    text += IntToText(node);
    text += " read your message";
    ShowForAMoment(text);
}

}  // namespace

void WatchSentMessages() {
    if (OutboxEmpty() || ++ticks < kTicksPerLook) return;
    ticks = 0;
    const Receipts receipts = LookAtOutbox();
    if (receipts.count == 0) return;
    // The arrows and the bar make room, as for a caption of the menu.
    door::SetBackground(0);
    ClearArrowCells();
    FadeOut(kMenuBarColumn, MenuRow(), kMenuBarText);
    for (std::size_t i = 0; i < receipts.count; ++i) ShowReceipt(receipts.nodes[i]);
    door::SetForeground(15);
    DrawMenuBar(appState.menuChoice);
}

void CloseMessageWatch() {
    const std::size_t dropped = CloseOutbox();
    if (dropped == 0) return;
    Text text = IntToText(static_cast<std::int32_t>(dropped));
    text += dropped == 1 ? " queued message not sent" : " queued messages not sent";
    ShowForAMoment(text);
}

void ResetMessageWatch() { ticks = 0; }

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetMessageWatch};
}  // namespace

}  // namespace app
