/*
 * Checks how the 11-byte mode command is built, stopped, turned into an output report and read
 * back as a report interval. The builders edit the bytes in place, so a test that needs a known
 * start takes the command and the channel variables from a new ControlVars. Byte 1 holds the
 * requests, byte 2 the packet layout, byte 3 the clock, and bytes 4 to 9 the variables of channels
 * 1 to 6.
 */
#include "control/core/ModeCommand.h"
#include "control/core/ControlVars.h"

#include <gtest/gtest.h>
#include <vector>

using namespace korvalen;

namespace {

std::vector<uint8_t> Bytes(const ModeCmdBytes& b) {
    return {b.begin(), b.end()};
}

// The window at start: 16-bit packet and 1 ms clock checked, both requests up.
void BuildAtStart(ModeCmdBytes& cmd, bool rdgr, bool rdpar, const ChVarArray& chVar) {
    BuildModeCommand(cmd, rdgr, rdpar, false, true, false, false, true, chVar);
}

TEST(ModeCommand, StartState) {
    ControlVars v;
    BuildAtStart(v.ModeCmd, false, false, v.ChVar);
    EXPECT_EQ(Bytes(v.ModeCmd), (std::vector<uint8_t>{0x01, 0x00, 0x06, 0x01, 0x00, 0x01, 0x02,
                                                      0x03, 0x04, 0x05, 0x55}));
}

TEST(ModeCommand, RequestFlags) {
    // rdgr adds 1 and rdpar adds 2, so 3 shows that the two combine as bits.
    const struct {
        bool rdgr, rdpar;
        uint8_t expected;
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
    for (const auto& c : cases) {
        ControlVars v;
        BuildAtStart(v.ModeCmd, c.rdgr, c.rdpar, v.ChVar);
        EXPECT_EQ(v.ModeCmd[1], c.expected) << c.rdgr << c.rdpar;
    }
}

TEST(ModeCommand, PacketAndClockBytes) {
    ControlVars v;
    BuildModeCommand(v.ModeCmd, false, false, true, false, false, false, true, v.ChVar);
    EXPECT_EQ(v.ModeCmd[2], 1);
    BuildModeCommand(v.ModeCmd, false, false, false, false, true, false, false, v.ChVar);
    EXPECT_EQ(v.ModeCmd[2], 0);
    EXPECT_EQ(v.ModeCmd[3], 2);
    // One command goes through all four builds: the 4 set here is what the last build, with no
    // clock chosen, must leave.
    BuildModeCommand(v.ModeCmd, false, false, false, true, false, true, false, v.ChVar);
    EXPECT_EQ(v.ModeCmd[3], 4);
    // No clock button checked: the clock byte keeps what it had.
    BuildModeCommand(v.ModeCmd, false, false, false, true, false, false, false, v.ChVar);
    EXPECT_EQ(v.ModeCmd[3], 4);
}

TEST(ModeCommand, StopClearsOnlyTheRequests) {
    ControlVars v;
    BuildAtStart(v.ModeCmd, true, true, v.ChVar);
    // Copied after the build and changed only in byte 1, so comparing the whole array also catches
    // a stop that touches the layout, clock or channel bytes.
    ModeCmdBytes expected = v.ModeCmd;
    expected[1] = 0;
    BuildStopCommand(v.ModeCmd);
    EXPECT_EQ(v.ModeCmd, expected);
}

TEST(ModeCommand, ChannelVariableIsTheLowByteOfTheListIndex) {
    ControlVars v;
    // Channel n lands in byte n + 3. Index 259 is 0x103, so byte 4 becomes 3; 256 is 0x100, so
    // byte 9 becomes 0.
    SetChannelVariable(v.ChVar, 3, 3);
    SetChannelVariable(v.ChVar, 6, 256);
    SetChannelVariable(v.ChVar, 1, 259);
    SetChannelVariable(v.ChVar, 7, 9); // no such channel
    SetChannelVariable(v.ChVar, 0, 9);
    BuildAtStart(v.ModeCmd, false, false, v.ChVar);
    EXPECT_EQ(Bytes(v.ModeCmd), (std::vector<uint8_t>{0x01, 0x00, 0x06, 0x01, 0x03, 0x01, 0x03,
                                                      0x03, 0x04, 0x00, 0x55}));
    // Slot 0 never reaches the command, so the ignored write to channel 0 has to be checked in the
    // store itself.
    EXPECT_EQ(v.ChVar[0], 0);
}

TEST(ModeCommand, ReportFollowsTheOutputLength) {
    ControlVars v;
    BuildAtStart(v.ModeCmd, true, false, v.ChVar);
    const std::vector<uint8_t> full = Bytes(v.ModeCmd);
    // The length counts the ID byte; 8 drops the last three bytes, the closing 0x55 among them.
    EXPECT_EQ(ModeCommandReport(v.ModeCmd, 8),
              std::vector<uint8_t>(full.begin(), full.begin() + 8));
    EXPECT_EQ(ModeCommandReport(v.ModeCmd, 11), full);
    std::vector<uint8_t> padded = full;
    padded.resize(65, 0);
    EXPECT_EQ(ModeCommandReport(v.ModeCmd, 65), padded);
}

// The pace a command asks for: samples per report times the sample clock;
// a command this program did not build (the layout byte 5 it starts with)
// names none.
TEST(ModeCommand, ExpectedReportInterval) {
    const struct {
        uint8_t layout, clock;
        std::optional<std::chrono::microseconds> interval;
    } cases[] = {{6, 1, std::chrono::microseconds(5000)},
                 {6, 2, std::chrono::microseconds(1000)},
                 {6, 4, std::chrono::microseconds(2000)},
                 {1, 1, std::chrono::microseconds(64000)},
                 {1, 2, std::chrono::microseconds(12800)},
                 {5, 1, std::nullopt},
                 {6, 3, std::nullopt}};
    for (const auto& c : cases) {
        // Only layout and clock are set. Layout 6 means 5 samples, so the 1 ms clock gives 5000
        // us; layout 1 means 64, hence 64000.
        ModeCmdBytes cmd{};
        cmd[2] = c.layout;
        cmd[3] = c.clock;
        const auto got = ExpectedReportInterval(cmd);
        EXPECT_EQ(got.has_value(), c.interval.has_value()) << int(c.layout) << "/" << int(c.clock);
        if (got && c.interval) {
            EXPECT_EQ(*got, *c.interval);
        }
    }
    ControlVars start;
    EXPECT_FALSE(ExpectedReportInterval(start.ModeCmd));
}

} // namespace
