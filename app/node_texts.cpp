// What a node of the list says, as texts.
#include "app/node_texts.hpp"

#include "app/bbs_files.hpp"
#include "app/presence.hpp"
#include "app/text_helpers.hpp"
#include "pc/machine/runtime.hpp"

namespace app {

bool ListedActivity(std::uint8_t node, Text& activity) {
    const bool read = ReadNodeActivity(node, activity);
    // This has to follow the read, which fills nodeRecord. TakesMessageForAll relies on "DOWN" to
    // skip nodes without a caller.
    if (activity == "LACKING AROUND" && IsBlank(nodeRecord.userName)) activity = "DOWN";
    return read;
}

// The door's name comes from the shared nodeRecord, so this node's record must be the last one
// read, as ListedActivity does.
Text CallerDoesText(std::uint8_t node, const Text& activity, Text& userName) {
    const AppSettings& s = appSettings;
    if (activity == "LACKING AROUND") return s.nothing;
    if (activity == "DOWNLOADING") return s.download;
    if (activity == "UPLOADING") return s.upload;
    if (activity == "READING MEZZIS") return s.reading;
    if (activity == "WRITING MEZZIS") return s.writting;
    if (activity == "CHATTING") return s.sysChat;
    if (activity == "USING DOOR") {
        // A presence file takes precedence over the record's door name; the general door text is
        // used only when both are lacking.
        if (PresenceFileThere(node)) return s.userDoes;
        if (IsBlank(nodeRecord.doorName)) return s.doorText;
        return nodeRecord.doorName;
    }
    if (activity == "QWK") return s.qwk;
    if (activity == "LOGIN IN") {
        // This changes the text the caller passed in, so the name should be drawn after this call.
        if (userName == "NN") userName = "not available";
        return s.loginIn;
    }
    if (activity == "FILELIST") return s.fileList;
    // A name without a text of its own, "DOWN" among them, is given back unchanged.
    return activity;
}

bool PresenceFileThere(std::uint8_t node) {
    pc::DosFile file;
    if (!OpenLivePresenceFile(node, file)) return false;
    pc::Close(file);
    pc::IoCheck();
    return true;
}

bool PresenceSince(std::uint8_t node, pc::DateTime& since) {
    pc::DosFile file;
    if (!OpenLivePresenceFile(node, file)) return false;
    const std::int32_t packed = pc::GetFTime(file);
    // The result is taken before Close, so it tells whether the time was read. The file is closed
    // either way, and since keeps its old value on failure.
    const bool known = pc::IoResult() == 0;
    pc::Close(file);
    pc::IoCheck();
    if (known) since = pc::UnpackTime(packed);
    return known;
}

}  // namespace app
