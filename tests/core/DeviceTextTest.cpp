#include "device/core/DeviceText.h"

#include <gtest/gtest.h>

using namespace korvalen;

TEST(DeviceText, ListNameIsTheProductOrTheIdsWithoutLeadingZeros) {
    EXPECT_EQ(DeviceListName("Korvalen Simulator", 0x1209, 1), "Korvalen Simulator");
    EXPECT_EQ(DeviceListName("", 0x0A2B, 0x1F00), "Device VID=A2B PID=1F00");
    EXPECT_EQ(DeviceListName("", 0, 0xFFFF), "Device VID=0 PID=FFFF");
}

TEST(DeviceText, InfoFields) {
    EXPECT_EQ(DeviceHex4(0x0A2B), "0A2B");
    EXPECT_EQ(DeviceHex4(0), "0000");
    // Data bytes without the report ID, in hexadecimal; 0 stays 0.
    EXPECT_EQ(DeviceDataLength(65), "40");
    EXPECT_EQ(DeviceDataLength(9), "8");
    EXPECT_EQ(DeviceDataLength(1), "0");
    EXPECT_EQ(DeviceDataLength(0), "0");
    // The number shown is the string index plus one, right-aligned in three.
    EXPECT_EQ(DeviceStringLine(1, "Acme"), "  2) Acme");
    EXPECT_EQ(DeviceStringLine(10, "x"), " 11) x");
    EXPECT_EQ(DeviceStringLine(255, ""), "256) ");
}
