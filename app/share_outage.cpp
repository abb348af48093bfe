/*
 * Keeps one record of whether the BBS's files are out of reach and paces the attempts to read
 * them. Read results come in through NoteBbsFilesRead, which sets or clears the status notice and
 * moves the next try; BbsFilesRetryDue only compares that time with the clock. TellCallerOfOutage
 * shows the caption at most once until ResetShareOutage clears the record.
 */
#include "app/share_outage.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/app_state.hpp"
#include "app/menu_bar.hpp"
#include "app/node_cursor.hpp"
#include "door/output.hpp"
#include "door/status_line.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/state_reset.hpp"

namespace app {
namespace {

constexpr std::uint64_t kFirstRetryMs = 1000;
constexpr std::uint64_t kLongestRetryMs = 16000;
constexpr std::uint16_t kCallerNoticeMs = 1500;

struct Outage {
    bool away = false;
    bool callerTold = false;  // once a call: the status line keeps saying it
    bool wholeScreenOwed = false;
    std::uint64_t retryMs = 0;
    std::uint64_t nextTryMs = 0;
};
Outage outage;

// On the menu row, which is then drawn again as it was.
void TellCaller() {
    door::SetBackground(0);
    FadeInCaption(kBbsFilesAway);
    pc::Delay(kCallerNoticeMs);
    FadeOutCaption(kBbsFilesAway);
    door::WriteAt(CaptionColumn(kBbsFilesAway), MenuRow(), std::string(kBbsFilesAway.size(), ' '));
    DrawMenuBar(appState.menuChoice);
    door::SetBackground(0);
}

}  // namespace

bool BbsFilesRetryDue() { return !outage.away || pc::MonotonicMs() >= outage.nextTryMs; }

void NoteBbsFilesRead(bool read, bool wholeScreen) {
    if (read) {
        if (outage.away) door::SetStatusNotice({});
        outage.away = false;
        if (wholeScreen) outage.wholeScreenOwed = false;
        return;
    }
    // A failed partial drawing leaves an earlier debt standing; a successful whole-screen read
    // pays it.
    outage.wholeScreenOwed = outage.wholeScreenOwed || wholeScreen;
    // The wait doubles with each failure in a row: 1000, 2000, 4000, 8000, then 16000 ms from
    // there on.
    outage.retryMs = outage.away ? std::min(outage.retryMs * 2, kLongestRetryMs) : kFirstRetryMs;
    outage.nextTryMs = pc::MonotonicMs() + outage.retryMs;
    if (outage.away) return;
    outage.away = true;
    door::SetStatusNotice(kBbsFilesAway);
}

bool WholeScreenOwed() { return outage.wholeScreenOwed; }

void TellCallerOfOutage() {
    if (!outage.away || outage.callerTold) return;
    outage.callerTold = true;
    TellCaller();
}

void ResetShareOutage() { outage = {}; }

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetShareOutage};
}  // namespace

}  // namespace app
