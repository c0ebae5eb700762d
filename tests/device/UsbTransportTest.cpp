// The USB transport's rules that need no device: how many transfers, how
// long each, and what a completed transfer becomes for the program.

#include "device/backend/Transport.h"
#include "device/backend/UsbHidReader.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korvalen;

TEST(UsbTransport, QueueBridgesFiftyMillisecondsAtTheEndpointsHighestRate) {
    struct Case {
        const char* what;
        UsbHidEndpoints endpoint;
        bool highSpeed;
        double rate;
        int transfers;
    };
    const Case cases[] = {
        {"full speed, every frame", {0x81, 64, 1, 1, 0}, false, 1000, 1024},
        {"full speed, every 10 ms", {0x81, 64, 1, 10, 0}, false, 100, 1024},
        {"high speed, every microframe", {0x81, 64, 1, 1, 0}, true, 8000, 1024},
        {"high speed, bInterval 4: every 8 microframes", {0x81, 64, 1, 4, 0}, true, 1000, 1024},
        {"high bandwidth, 3 a microframe", {0x81, 1024, 3, 1, 0}, true, 24000, 1200},
        {"a bInterval past the limit", {0x81, 64, 1, 40, 0}, true, 8000.0 / 32768, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(UsbEndpointRate(c.endpoint, c.highSpeed), c.rate);
        EXPECT_EQ(UsbTransfersFor(c.rate), c.transfers);
    }
    EXPECT_EQ(UsbTransfersFor(1e9), MaxUsbTransfers);
}

TEST(UsbTransport, TransferLengthNeverLetsTwoReportsRunTogether) {
    // A full packet does not end a transfer: a report that fits one packet
    // gets exactly a packet's room, a longer one exactly its own length.
    EXPECT_EQ(UsbInTransferLength(65, 64), 65);
    EXPECT_EQ(UsbInTransferLength(64, 64), 64);
    EXPECT_EQ(UsbInTransferLength(9, 64), 64);
    EXPECT_EQ(UsbInTransferLength(0, 64), 64);
    EXPECT_EQ(UsbInTransferLength(65, 0), 65);
}

TEST(UsbTransport, ReportsKeepTheirIdOrGetAZeroInFront) {
    const std::vector<uint8_t> report{3, 10, 11, 12};
    struct Case {
        const char* what;
        bool usesIds;
        std::vector<uint8_t> ownIds;
        int size;
        int n;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"numbered", true, {}, 8, 4, {3, 10, 11, 12}},
        {"numbered, one of ours", true, {3, 4}, 8, 4, {3, 10, 11, 12}},
        {"numbered, another collection's", true, {4}, 8, -1, {}},
        {"numbered, cut to the buffer", true, {}, 2, 2, {3, 10}},
        {"unnumbered", false, {}, 8, 5, {0, 3, 10, 11, 12}},
        {"unnumbered, cut to the buffer", false, {}, 3, 3, {0, 3, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> buf(size_t(c.size), 0xEE);
        const int n = UsbReportToBuffer(report.data(), int(report.size()), c.usesIds, c.ownIds,
                                        buf.data(), c.size);
        ASSERT_EQ(n, c.n);
        if (n > 0) {
            EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + n), c.bytes);
        }
    }
    uint8_t buf[8];
    // An empty transfer (a zero-length packet) brings no report.
    EXPECT_EQ(UsbReportToBuffer(report.data(), 0, true, {}, buf, 8), -1);
}
