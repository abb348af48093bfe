/*
 * Runs CheckSettings on records built in memory, with tables that pair a field and a value with
 * the expected result. Good values must give no problem and stay as written; bad ones must give
 * the exact message, the right fatal flag and the right state of the field afterwards. A last test
 * puts two bad values in one record. The drive rows look at the real file system, so they need
 * /tmp to exist and /no/such/directory not to.
 */
#include "pc/machine/machine_settings_check.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// A field of the record, for the tables below.
#define FIELD(expr) [](pc::MachineSettings& s) -> std::string& { return expr; }
using Field = std::string& (*)(pc::MachineSettings&);

// One setting to try. The field is a plain function pointer, which FIELD can supply because its
// lambda captures nothing; it returns a reference, so the same entry both writes the value and
// reads it back. The variable's name serves only for messages and comparisons.
struct Value {
    const char* variable;
    Field field;
    const char* value;
};

TEST(SettingsCheck, GoodValuesPassUnchanged) {
    // The rows include the optional parts and mixed case: a UART base with a trailing h and no
    // IRQ, "Digi" and "pc/xe" in other case than the lists, and a FOSSIL id that may be any text.
    const Value cases[] = {
        {"QUELLIX_COM1", FIELD(s.lines[0].name), "/dev/ttyS0"},
        {"QUELLIX_COM1", FIELD(s.lines[0].name), "stdio"},
        {"QUELLIX_COM2", FIELD(s.lines[1].name), "fd:3"},
        {"QUELLIX_COM1_TELNET", FIELD(s.lines[0].telnet), "1"},
        {"QUELLIX_COM4_TELNET", FIELD(s.lines[3].telnet), "0"},
        {"QUELLIX_COM1_CHARSET", FIELD(s.lines[0].charset), "UTF8"},
        {"QUELLIX_COM1_CHARSET", FIELD(s.lines[0].charset), "auto"},
        {"QUELLIX_UART1", FIELD(s.uarts[0]), "2F8,3"},
        {"QUELLIX_UART2", FIELD(s.uarts[1]), "3e8h"},
        {"QUELLIX_INT14", FIELD(s.int14), "Digi"},
        {"QUELLIX_FOSSIL_LOCK", FIELD(s.fossilLock), "115200"},
        {"QUELLIX_FOSSIL_SLOW", FIELD(s.fossilSlow), "1"},
        {"QUELLIX_FOSSIL_ID", FIELD(s.fossilId), "any text at all, BNU or not"},
        {"QUELLIX_DIGI_BOARD", FIELD(s.digiBoard), "pc/xe"},
        {"QUELLIX_DIGI_BOARD", FIELD(s.digiBoard), "200"},
        {"QUELLIX_VIDEO", FIELD(s.video), "mono"},
        {"QUELLIX_MULTITASKER", FIELD(s.multitasker), "desqview"},
        {"QUELLIX_DRIVE_C", FIELD(s.drives[2]), "/tmp"},
    };
    for (const Value& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // A fresh record for each row leaves every other field empty, so a problem can only come
        // from the value under test.
        pc::MachineSettings settings;
        c.field(settings) = c.value;
        EXPECT_TRUE(pc::CheckSettings(settings).empty());
        // Also shows that an accepted value is not rewritten: "UTF8" stays in capitals.
        EXPECT_EQ(c.field(settings), c.value);
    }
}

// A bad value is named once with the values it may take; one of the
// caller's line ends the start, any other is dropped for the default.
TEST(SettingsCheck, BadValuesAreNamedWithWhatTheyMayBe) {
    struct Case {
        Value bad;
        bool fatal;
        const char* text;
    };
    // Some rows sit just past a limit: IRQ 16 where 15 is the last, board 256 where 255 is. "COM2"
    // has a length allowed for a base but fails because O is not a hex digit.
    const Case cases[] = {
        {{"QUELLIX_COM1", FIELD(s.lines[0].name), "fd:x"}, true,
         "ERROR: QUELLIX_COM1=fd:x is not a device path, fd:N (N a descriptor number) or stdio"},
        {{"QUELLIX_COM1_TELNET", FIELD(s.lines[0].telnet), "yes"}, true,
         "ERROR: QUELLIX_COM1_TELNET=yes is not 0 (off) or 1 (on)"},
        {{"QUELLIX_COM1_CHARSET", FIELD(s.lines[0].charset), "latin1"}, true,
         "ERROR: QUELLIX_COM1_CHARSET=latin1 is not cp437, utf8 or auto"},
        {{"QUELLIX_UART3", FIELD(s.uarts[2]), "2F8,16"}, true,
         "ERROR: QUELLIX_UART3=2F8,16 is not base,irq (a hex base such as 2F8, an IRQ 0 to 15)"},
        {{"QUELLIX_UART1", FIELD(s.uarts[0]), "COM2"}, true,
         "ERROR: QUELLIX_UART1=COM2 is not base,irq (a hex base such as 2F8, an IRQ 0 to 15)"},
        {{"QUELLIX_INT14", FIELD(s.int14), "foo"}, true, "ERROR: QUELLIX_INT14=foo is not fossil, digi or bios"},
        {{"QUELLIX_FOSSIL_LOCK", FIELD(s.fossilLock), "fast"}, true,
         "ERROR: QUELLIX_FOSSIL_LOCK=fast is not a speed in bps from 300 to 4000000"},
        {{"QUELLIX_FOSSIL_SLOW", FIELD(s.fossilSlow), "yes"}, true,
         "ERROR: QUELLIX_FOSSIL_SLOW=yes is not 0 (off) or 1 (on)"},
        {{"QUELLIX_DIGI_BOARD", FIELD(s.digiBoard), "256"}, false,
         "QUELLIX_DIGI_BOARD=256 is not a number 1 to 255, COM/Xi, MC/Xi, PC/Xe, PC/Xi, PC/Xm or none: "
         "PC/Xi is reported"},
        {{"QUELLIX_VIDEO", FIELD(s.video), "svga"}, false,
         "QUELLIX_VIDEO=svga is not vga, ega, cga or mono: vga is used"},
        {{"QUELLIX_MULTITASKER", FIELD(s.multitasker), "win95"}, false,
         "QUELLIX_MULTITASKER=win95 is not none, desqview, windows, os2, winnt, dos5 or dos7: "
         "DOS 7 without a multitasker is reported"},
        {{"QUELLIX_DRIVE_D", FIELD(s.drives[3]), "/no/such/directory"}, false,
         "QUELLIX_DRIVE_D=/no/such/directory is not a directory: drive D: is not mapped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pc::MachineSettings settings;
        settings.video = "ega";  // a good value beside it is kept
        // Set after video, so the row that tests QUELLIX_VIDEO replaces "ega" with its bad value.
        c.bad.field(settings) = c.bad.value;
        const std::vector<pc::SettingProblem> problems = pc::CheckSettings(settings);
        // ASSERT ends the test here on a wrong count; with an empty list, problems[0] below would
        // read past its end.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].text, c.text);
        EXPECT_EQ(problems[0].fatal, c.fatal);
        // A value that ends the start is left as it is; one with a default goes.
        EXPECT_EQ(c.bad.field(settings), c.fatal ? c.bad.value : "");
        // The video row is left out, because there the field under test is video itself and has
        // just been cleared.
        if (std::string(c.bad.variable) != "QUELLIX_VIDEO") {
            EXPECT_EQ(settings.video, "ega");
        }
    }
}

// One problem is fatal (the character set) and one is not (the video card). Both must be reported,
// so neither kind may end the check early.
TEST(SettingsCheck, EachBadValueIsNamed) {
    pc::MachineSettings settings;
    settings.video = "hgc";
    settings.lines[1].charset = "koi8";
    EXPECT_EQ(pc::CheckSettings(settings).size(), 2u);
}

}  // namespace
