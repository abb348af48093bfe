// A message file at a node's message place. Whether the place is free is
// the answer of the step that takes it, never of a look before: a network
// client may answer a look from an old cache.
#include "app/message_place.hpp"

#include <array>
#include <string_view>

#include "app/app_settings.hpp"
#include "app/text_helpers.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"

namespace app {

namespace {

constexpr std::uint16_t kPlaceRetryMs = 250;

Text PlaceName(std::uint8_t target) {
    Text name = appSettings.nodePath;
    name += "TOLINE.";
    name += IntToText(target);
    return name;
}

// Opens the target's message file as the receivers look for it; the open's
// I/O result is left to the caller.
void OpenPlace(pc::DosFile& file, std::uint8_t target) {
    pc::Assign(file, PlaceName(target), pc::Links::Refused, pc::Spelling::UpperOrLower);
    pc::ResetText(file);
}

void Discard(pc::DosFile& file) {
    pc::Erase(file);
    pc::IoResult();
}

// Gives the written work file the target's message name, never over a file
// there. Where the name is refused and the place opens as empty, only the
// client's cache still holds the name (sshfs keeps it for 20 s after the
// target deleted the file, and refuses a link to it meanwhile): the file
// takes it over the cache.
Placing TakePlace(pc::DosFile& work, std::uint8_t target) {
    const Text finalName = PlaceName(target);
    pc::Rename(work, finalName);
    if (pc::IoResult() == 0) return Placing::Placed;
    pc::DosFile there;
    OpenPlace(there, target);
    const int opened = pc::IoResult();
    if (opened == 0) {
        pc::Close(there);
        pc::IoResult();
        return Placing::Taken;
    }
    if (opened == pc::kFileNotFound) {
        pc::RenameReplacing(work, finalName);
        if (pc::IoResult() == 0) return Placing::Placed;
    }
    return Placing::Failed;
}

}  // namespace

// The work file has a name nobody can know before, in the same directory,
// so that the target never opens a half-written file and nothing planted
// in the directory is written. Every failure is a result here, not a
// run-time error: a full disk costs the message, not the call.
Placing PlaceMessage(std::uint8_t target, const OutMessage& message, std::uint64_t retryForMs) {
    Text prefix = appSettings.nodePath;
    prefix += "TOL";
    pc::DosFile work;
    pc::CreateUniqueText(work, prefix);
    if (pc::IoResult() != 0) return Placing::Failed;
    for (const Text& line : message) pc::WriteLine(work, line);
    pc::Close(work);  // the lines go out here, or the disk is full
    if (pc::IoResult() != 0) {
        Discard(work);
        return Placing::Failed;
    }
    const std::uint64_t until = pc::MonotonicMs() + retryForMs;
    for (;;) {
        const Placing placing = TakePlace(work, target);
        if (placing == Placing::Placed) return placing;
        if (placing == Placing::Taken || pc::MonotonicMs() >= until) {
            Discard(work);
            return placing;
        }
        pc::Delay(kPlaceRetryMs);
    }
}

PlacedState LookAtPlacedMessage(std::uint8_t target, const OutMessage& message) {
    pc::DosFile file;
    OpenPlace(file, target);
    const int opened = pc::IoResult();
    if (opened == pc::kFileNotFound) return PlacedState::Gone;
    if (opened != 0) return PlacedState::Unknown;
    PlacedState state = PlacedState::Waiting;
    Text line;
    for (const Text& expected : message) {
        if (pc::Eof(file)) break;
        pc::ReadLine(file, line);
        if (pc::IoResult() != 0) {
            state = PlacedState::Unknown;
            break;
        }
        if (line == expected) continue;
        // A read cut short by a cached size ends inside the line.
        if (!(pc::Eof(file) && expected.view().starts_with(line.view()))) state = PlacedState::Replaced;
        break;
    }
    pc::IoResult();
    pc::Close(file);
    pc::IoResult();
    return state;
}

bool MessagePlaceEmpty(std::uint8_t target) {
    pc::DosFile file;
    OpenPlace(file, target);
    const int opened = pc::IoResult();
    if (opened == 0) {
        pc::Close(file);
        pc::IoResult();
    }
    return opened == pc::kFileNotFound;
}

}  // namespace app
