/*
 * Checks the exact bytes of a system log datagram, then the contents of a log file after two
 * appends and the refusal of a link.
 */
#include "pc/machine/host_log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "pc/testing/test_machine.hpp"

namespace {

TEST(HostLog, SyslogDatagramAsSyslogSendsIt) {
    // The 5 after the day is the weekday, which the datagram does not carry.
    const pc::ClockTime time{1997, 3, 7, 5, 9, 4, 2, 0};
    EXPECT_EQ(pc::SyslogDatagram(pc::LogLevel::kInfo, time, "quellix", 42, "node 1: \x01\xAE"),
              "<14>Mar  7 09:04:02 quellix[42]: node 1: \xE2\x98\xBA\xC2\xAB");
    EXPECT_EQ(pc::SyslogDatagram(pc::LogLevel::kError, time, "quellix", 42, "x").substr(0, 4), "<11>");
}

TEST(HostLog, AppendsLinesAndRefusesALink) {
    pc::StartTestMachine();
    ASSERT_TRUE(pc::AppendLogLine("session.log", "one"));
    ASSERT_TRUE(pc::AppendLogLine("session.log", "two \xB0"));
    std::ifstream file("session.log");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "one\ntwo \xE2\x96\x91\n");
    // The target is a regular file that was just appended to, so only the link itself can cause
    // the refusal.
    ASSERT_EQ(symlink("session.log", "link.log"), 0);
    EXPECT_FALSE(pc::AppendLogLine("link.log", "three"));
}

}  // namespace
