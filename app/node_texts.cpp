// What a node of the list says, as texts.
#include "app/node_texts.hpp"

#include "app/bbs_files.hpp"
#include "app/text_helpers.hpp"
#include "pc/machine/runtime.hpp"

namespace app {
namespace {

// Opens the node's presence file; false when it is not there.
bool OpenPresenceFile(std::uint8_t node, pc::DosFile& file) {
    pc::Assign(file, Text("whoruns.") + IntToText(node), pc::Links::Refused, pc::Spelling::UpperOrLower);
    pc::Reset(file, 1, pc::kOpenRead | pc::kShareDenyNone);
    return pc::IoResult() == 0;
}

}  // namespace

Text ListedActivity(std::uint8_t node) {
    Text activity;
    ReadNodeActivity(node, activity);
    if (activity == "LACKING AROUND" && IsBlank(nodeRecord.userName)) activity = "DOWN";
    return activity;
}

Text CallerDoesText(std::uint8_t node, const Text& activity, Text& userName) {
    const AppSettings& s = appSettings;
    if (activity == "LACKING AROUND") return s.nothing;
    if (activity == "DOWNLOADING") return s.download;
    if (activity == "UPLOADING") return s.upload;
    if (activity == "READING MEZZIS") return s.reading;
    if (activity == "WRITING MEZZIS") return s.writting;
    if (activity == "CHATTING") return s.sysChat;
    if (activity == "USING DOOR") {
        if (PresenceFileThere(node)) return s.userDoes;
        if (IsBlank(nodeRecord.doorName)) return s.doorText;
        return nodeRecord.doorName;
    }
    if (activity == "QWK") return s.qwk;
    if (activity == "LOGIN IN") {
        if (userName == "NN") userName = "not available";
        return s.loginIn;
    }
    if (activity == "FILELIST") return s.fileList;
    return activity;
}

bool PresenceFileThere(std::uint8_t node) {
    pc::DosFile file;
    if (!OpenPresenceFile(node, file)) return false;
    pc::Close(file);
    pc::IoCheck();
    return true;
}

bool PresenceSince(std::uint8_t node, pc::DateTime& since) {
    pc::DosFile file;
    if (!OpenPresenceFile(node, file)) return false;
    const std::int32_t packed = pc::GetFTime(file);
    const bool known = pc::IoResult() == 0;
    pc::Close(file);
    pc::IoCheck();
    if (known) since = pc::UnpackTime(packed);
    return known;
}

}  // namespace app
