// quellix.ctl: the sysop's layout, colours, captions and activity texts.
// The file has two sections without a marker: the first 28 setting lines,
// then everything after them. Each section knows its own keywords only.
#include "app/app_settings.hpp"

#include <bitset>
#include <string_view>

#include "app/text_helpers.hpp"
#include "door/output.hpp"
#include "dropfile/startup_error.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace app {

AppSettings appSettings;

namespace {

// The file as it was when last read: a refresh reads it again only when it
// changed.
pc::FileStamp readStamp;

// The idle handles and activity texts the file gave, by node. The list's
// idle rules change them as it draws; a new read of an unchanged file would
// set them again, and so does a refresh that skips the read.
struct IdleTextsRead {
    std::bitset<kNodeSlots> handleSet, doesSet;
    std::array<Text, kNodeSlots> handles, does;
};
IdleTextsRead idleTextsRead;

constexpr int kFirstSectionLines = 28;
// The list's node field has two digits: a larger LINES lists nodes 1 to 99.
constexpr std::uint8_t kMaxLines = kNodeSlots - 1;

struct SettingLine {
    Text keyword;
    Text value;
};

bool SkippedLine(std::string_view line) { return line.empty() || line[0] == ';' || IsBlank(line); }

// Splits at the first "="; a line without one has everything but its last
// character as keyword and no value.
SettingLine SplitLine(std::string_view line) {
    SettingLine result;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        result.keyword = line.substr(0, line.size() - 1);
    } else {
        result.keyword = line.substr(0, equals);
        result.value = line.substr(equals + 1);
    }
    return result;
}

// Value positions are 1-based; a position past the end of the value gives an
// empty text (and so the number 0).
std::string_view Slice(std::string_view value, std::size_t position, std::size_t count) {
    if (position - 1 >= value.size()) return {};
    return value.substr(position - 1, count);
}

std::uint8_t Number8(std::string_view value) { return static_cast<std::uint8_t>(TextToInt(value)); }
std::uint16_t Number16(std::string_view value) { return static_cast<std::uint16_t>(TextToInt(value)); }
bool Flag(std::string_view value) { return value == "YES"; }

ColourPair ColourPairOf(std::string_view value) {
    return {Number8(Slice(value, 1, 2)), Number8(Slice(value, 4, 2))};
}

void ApplyFirstSection(std::string_view keyword, const Text& value) {
    AppSettings& s = appSettings;
    if (keyword == "ARROWS") s.arrows = Flag(value);
    if (keyword == "NODEPATH") s.nodePath = value;
    if (keyword == "UPDATE") {
        s.update = Number16(value);
        s.updateText = value;
    }
    if (keyword == "WRITE_MAIL") s.writeMail = value;
    if (keyword == "MESSAGE_SEND") s.messageSend = value;
    if (keyword == "JUST_LOGIN_IN") s.justLoginIn = value;
    if (keyword == "NOTBUSY") s.notBusy = value;
    if (keyword == "VIEWNODE") s.viewNode = value;
    if (keyword == "USERDOES") s.userDoes = value;
    if (keyword == "ANSI") s.ansi = value;
    if (keyword == "COLORS") {
        for (std::size_t i = 0; i < s.colors.size(); ++i) s.colors[i] = Number8(Slice(value, 1 + 3 * i, 2));
    }
    if (keyword == "COSYSOPLVL") s.coSysopLevel = Number16(value);
    if (keyword == "LINES") {
        const int lines = TextToInt(value);
        s.lines = static_cast<std::uint8_t>(lines < 0 ? 0 : lines > kMaxLines ? kMaxLines : lines);
    }
    if (keyword == "STARTY") s.startY = Number8(value);
    if (keyword == "MESSINODE") s.messiNode = value;
    if (keyword == "NODEX") s.nodeX = Number8(value);
    if (keyword == "HANDLEX") s.handleX = Number8(value);
    if (keyword == "HANDLELEN") s.handleLen = Number8(value);
    if (keyword == "LOCATIONX") s.locationX = Number8(value);
    if (keyword == "LOCATIONLEN") s.locationLen = Number8(value);
    if (keyword == "INFOX") s.infoX = Number8(value);
    if (keyword == "INFOLEN") s.infoLen = Number8(value);
    if (keyword == "SPEEDX") s.speedX = Number8(value);
    if (keyword == "SPEEDLEN") s.speedLen = Number8(value);
    if (keyword == "LOCALSPEED") s.localSpeed = value;
    if (keyword == "LOCAL") s.local = value;
    if (keyword == "USERDOESX") s.userDoesX = Number8(value);
    if (keyword == "USERDOESLEN") s.userDoesLen = Number8(value);
}

struct PerNodeKeyword {
    std::string_view pattern;
    std::string_view excluded;
    std::array<Text, kNodeSlots> AppSettings::*texts;
};
constexpr std::array<PerNodeKeyword, 5> kPerNodeKeywords = {{
    {"IDLEHANDLEo", "IDLEHANDLELEN", &AppSettings::idleHandle},
    {"IDLELOCo", "IDLELOCLEN", &AppSettings::idleLoc},
    {"IDLEINFOo", "IDLEINFOLEN", &AppSettings::idleInfo},
    {"IDLESPEEDo", "IDLESPEEDLEN", &AppSettings::idleSpeed},
    {"IDLEUDOESo", "IDLEUDOESEN", &AppSettings::idleUDoes},
}};

// The keyword's node: the digits it ends with (IDLELOC7, IDLELOC27), or 0
// for one that ends in "-"; -1 for a node past the last slot.
int KeywordNode(std::string_view keyword) {
    if (keyword.back() == '-') return 0;
    std::size_t start = keyword.size();
    while (start > 0 && keyword[start - 1] >= '0' && keyword[start - 1] <= '9') --start;
    int node = 0;
    for (std::size_t i = start; i < keyword.size(); ++i) {
        node = node * 10 + (keyword[i] - '0');
        if (node >= kNodeSlots) return -1;
    }
    return node;
}

void ApplyPerNode(std::string_view keyword, const Text& value) {
    const int node = KeywordNode(keyword);
    if (node < 0) return;
    for (const PerNodeKeyword& entry : kPerNodeKeywords) {
        if (keyword == entry.excluded || !MatchPattern(entry.pattern, keyword)) continue;
        (appSettings.*entry.texts)[node] = value;
        if (entry.texts == &AppSettings::idleHandle) idleTextsRead.handleSet.set(node);
        if (entry.texts == &AppSettings::idleUDoes) idleTextsRead.doesSet.set(node);
        return;
    }
}

void ApplySecondSection(std::string_view keyword, const Text& value) {
    AppSettings& s = appSettings;
    if (keyword == "IDLEHANDLECLR") s.idleHandleClr = ColourPairOf(value);
    else if (keyword == "IDLELOCCLR") s.idleLocClr = ColourPairOf(value);
    else if (keyword == "IDLEINFOCLR") s.idleInfoClr = ColourPairOf(value);
    else if (keyword == "IDLESPEEDCLR") s.idleSpeedClr = ColourPairOf(value);
    else if (keyword == "IDLEUDOESCLR") s.idleUDoesClr = ColourPairOf(value);
    else if (keyword == "LIGHTBARY") s.lightBarY = Number8(value);
    else if (keyword == "SEMA2UDOES") {
        // The list holds fifty rules; later ones are dropped.
        if (s.semaphoreCount < kMaxSemaphoreRules) s.sema2UDoes[s.semaphoreCount++] = value;
    }
    else if (keyword == "WHOHIDE") s.whoHide = UpCaseText(value);
    else if (keyword == "NOTHING") s.nothing = value;
    else if (keyword == "DOWNLOAD") s.download = value;
    else if (keyword == "UPLOAD") s.upload = value;
    else if (keyword == "READING") s.reading = value;
    else if (keyword == "WRITTING") s.writting = value;
    else if (keyword == "SYSCHAT") s.sysChat = value;
    else if (keyword == "DOOR") s.doorText = value;
    else if (keyword == "LOGIN_IN") s.loginIn = value;
    else if (keyword == "QWK") s.qwk = value;
    else if (keyword == "FILELIST") s.fileList = value;
}

// Reads the next setting line; false at the end of the file or at a read
// error, which is then kept in error.
bool NextSettingLine(pc::DosFile& file, Text& line, int& error) {
    while (error == 0 && !pc::Eof(file)) {
        error = pc::IoResult();
        if (error != 0) break;
        pc::ReadLine(file, line);
        error = pc::IoResult();
        if (error == 0 && !SkippedLine(line)) return true;
    }
    if (error == 0) error = pc::IoResult();
    return false;
}

// The menu bar must stand on a row both screens show: the caller's first
// 24 rows are the local console's window above the status line. A missing
// or unusable LIGHTBARY puts it on the last of them, below the list, where
// it covers least, and the sysop is told once, on the local console.
void CheckMenuRow() {
    if (appSettings.lightBarY >= 1 && appSettings.lightBarY <= kLastMenuRow) return;
    appSettings.lightBarY = kLastMenuRow;
    if (appSettings.menuRowNoticeShown) return;  // the file is read again at every refresh
    appSettings.menuRowNoticeShown = true;
    door::SetLocalForeground(12);
    pc::ConReportLine(kMenuRowNotice);
    door::SetLocalForeground(7);
    pc::Delay(kNoticeMs);
}

// Reads quellix.ctl into the settings: 0, or the I/O error that stopped it,
// with the settings as they were before. opened tells whether the file was
// there to read.
int ReadSettingsFile(bool& opened) {
    pc::DosFile file;
    pc::Assign(file, "quellix.ctl");
    pc::ResetText(file);
    int error = pc::IoResult();
    opened = error == 0;
    if (!opened) return error;

    const AppSettings before = appSettings;
    const IdleTextsRead idleBefore = idleTextsRead;
    idleTextsRead.handleSet.reset();
    idleTextsRead.doesSet.reset();
    int settingLines = 0;
    appSettings.semaphoreCount = 0;
    Text line;
    while (settingLines < kFirstSectionLines && NextSettingLine(file, line, error)) {
        ++settingLines;
        SettingLine setting = SplitLine(line);
        ApplyFirstSection(RemoveBlanks(UpCaseText(setting.keyword)), setting.value);
    }
    while (NextSettingLine(file, line, error)) {
        SettingLine setting = SplitLine(line);
        std::string_view keyword = setting.keyword;
        keyword = keyword.substr(0, keyword.find(' '));
        Text cleaned = RemoveBlanks(UpCaseText(keyword));
        if (cleaned.empty()) continue;
        char last = cleaned[cleaned.size() - 1];
        if (last == '-' || (last >= '0' && last <= '9')) ApplyPerNode(cleaned, setting.value);
        else ApplySecondSection(cleaned, setting.value);
    }
    pc::Close(file);
    if (const int closed = pc::IoResult(); error == 0) error = closed;
    if (error != 0) {
        appSettings = before;
        idleTextsRead = idleBefore;
        return error;
    }
    idleTextsRead.handles = appSettings.idleHandle;
    idleTextsRead.does = appSettings.idleUDoes;
    return 0;
}

// The idle texts as a read of the unchanged file would set them.
void GiveBackIdleTexts() {
    for (int node = 0; node < kNodeSlots; ++node) {
        if (idleTextsRead.handleSet.test(node)) appSettings.idleHandle[node] = idleTextsRead.handles[node];
        if (idleTextsRead.doesSet.test(node)) appSettings.idleUDoes[node] = idleTextsRead.does[node];
    }
}

// The stamp of quellix.ctl now; false when there is none.
bool StampNow(pc::FileStamp& stamp) {
    pc::DosFile file;
    pc::Assign(file, "quellix.ctl");
    stamp = pc::GetFileStamp(file);
    return pc::IoResult() == 0;
}

}  // namespace

void LoadAppSettings() {
    bool opened = false;
    StampNow(readStamp);  // the read below says why it cannot read the file
    if (const int error = ReadSettingsFile(opened)) {
        if (!opened) {
            door::SetLocalForeground(12);
            pc::ConReportLine("CTL-FiLE MiSSiNG");
            pc::ConReportLine(dropfile::TriedFileText({"quellix.ctl", "the door directory"}));
        }
        pc::SetIoResult(error);
        pc::IoCheck();
    }
    CheckMenuRow();
}

bool ReloadAppSettings() {
    pc::FileStamp stamp;
    if (!StampNow(stamp)) return false;
    if (readStamp.settled && stamp.SameFileAs(readStamp)) {
        GiveBackIdleTexts();
    } else {
        bool opened = false;
        if (ReadSettingsFile(opened) != 0) return false;
        readStamp = stamp;
    }
    CheckMenuRow();
    return true;
}

void ResetAppSettings() {
    appSettings = AppSettings{};
    readStamp = pc::FileStamp{};
    idleTextsRead = IdleTextsRead{};
}

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetAppSettings};
}  // namespace

}  // namespace app
