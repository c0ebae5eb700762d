#include "../support/FakeSysfs.h"
#include "device/backend/HidController.h"
#include "device/backend/HidapiDevice.h"
#include "device/backend/HidapiProvider.h"
#include "device/backend/HidapiScan.h"
#include "device/backend/LanguageNames.h"
#include "device/backend/UsbStrings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <optional>

using namespace korvalen;

namespace {

// The socket notifier of the udev monitor needs an application object.
void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "device_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

TEST(LanguageIdName, NamesLanguageAndTerritoryOrShowsTheId) {
    const struct {
        uint16_t id;
        const char* name;
    } cases[] = {
        {0x0409, "English (United States)"},
        {0x0419, "Russian (Russia)"},
        {0x0009, "English"}, // a bare language gets no guessed territory
        {0x0000, "0x0000"},
        {0xFFFF, "0xFFFF"},
        {0x00FF, "0x00FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageIdName(c.id), QString::fromUtf8(c.name)) << c.id;
}

TEST(UsbStringDescriptor, DecodesUtf16UpToLengthAndNul) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char16_t* text;
    } cases[] = {
        {"plain", {0x08, 0x03, 'A', 0, 0x16, 0x04, 'z', 0}, u"A\u0416z"},
        {"padded with NULs", {0x0A, 0x03, 'O', 0, 'K', 0, 0, 0, 'x', 0}, u"OK"},
        {"bLength beyond the bytes read", {0xFF, 0x03, 'H', 0, 'i', 0}, u"Hi"},
        {"odd bLength", {0x05, 0x03, 'H', 0, 'i'}, u"H"},
        {"bLength shorter than the bytes", {0x04, 0x03, 'H', 0, 'i', 0}, u"H"},
        {"empty string", {0x02, 0x03}, u""},
        {"not a string descriptor", {0x04, 0x01, 'H', 0}, u""},
        {"header cut", {0x04}, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeUsbStringDescriptor(c.bytes.data(), int(c.bytes.size())),
                  QString::fromUtf16(c.text))
            << c.what;
    EXPECT_EQ(DecodeUsbStringDescriptor(nullptr, 10), QString());
}

TEST(UsbStringDescriptor, LanguageTableKeepsTheDeviceOrder) {
    const uint8_t two[] = {0x06, 0x03, 0x19, 0x04, 0x09, 0x04};
    EXPECT_EQ(DecodeLangIdTable(two, 6), (std::vector<uint16_t>{0x0419, 0x0409}));
    const uint8_t cut[] = {0x06, 0x03, 0x19, 0x04, 0x09};
    EXPECT_EQ(DecodeLangIdTable(cut, 5), (std::vector<uint16_t>{0x0419}));
    const uint8_t none[] = {0x02, 0x03};
    EXPECT_TRUE(DecodeLangIdTable(none, 2).empty());
}

// A made-up machine's sysfs tree.
class FakeSysfs : public ::testing::Test {
protected:
    QTemporaryDir root;
    test::FakeSysfsTree tree{root.path()};

    void AddNode(const QString& node, const QString& hidDir, const QByteArray& hidId,
                 const QByteArray& descriptor) {
        ASSERT_TRUE(tree.AddNode(node, hidDir, hidId, descriptor));
    }
    void AddUsbDevice(const QString& dir, const char* bus, const char* dev, const char* vid,
                      const char* pid) {
        ASSERT_TRUE(tree.AddUsbDevice(dir, bus, dev, vid, pid));
    }
    static HidEnumEntry Entry(const char* node, uint16_t page, uint16_t usage,
                              uint16_t vid = 0x046D, uint16_t pid = 0xC52B) {
        HidEnumEntry e;
        e.NodePath = node;
        e.Product = "Product";
        e.Attributes = {vid, pid, 0x0111};
        e.UsagePage = page;
        e.Usage = usage;
        return e;
    }
};

using test::kKeyboard;
using test::kMouseAndConsumer;
using test::kVendor;

TEST_F(FakeSysfs, OneDevicePerTopLevelCollectionWithItsLengthsAndUsbParent) {
    const QString usb = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
    AddUsbDevice(usb, "1", "5", "046d", "c52b");
    AddNode("hidraw0", usb + "/1-2:1.1/0003:046D:C52B.0001", "0003:0000046D:0000C52B",
            kMouseAndConsumer);

    // hidapi names the nested Pointer too; Windows lists two devices.
    const auto d =
        DescribeDevices({Entry("/dev/hidraw0", 0x01, 0x02), Entry("/dev/hidraw0", 0x01, 0x01),
                         Entry("/dev/hidraw0", 0x0C, 0x01)},
                        root.path());
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].Path, "/dev/hidraw0");
    EXPECT_EQ(d[0].NodePath, "/dev/hidraw0");
    EXPECT_EQ(d[0].Caps.InputReportByteLength, 4);
    EXPECT_EQ(d[0].Caps.OutputReportByteLength, 0);
    EXPECT_EQ(d[0].OwnInputReportIds, (std::vector<uint8_t>{1}));
    EXPECT_EQ(d[1].Path, "/dev/hidraw0#2");
    EXPECT_EQ(d[1].NodePath, "/dev/hidraw0");
    EXPECT_EQ(d[1].Caps.InputReportByteLength, 3);
    EXPECT_EQ(d[1].OwnInputReportIds, (std::vector<uint8_t>{2}));
    for (const auto& dev : d) {
        EXPECT_TRUE(dev.UsesReportIds);
        EXPECT_EQ(dev.Usb, (UsbDeviceAddress{1, 5}));
        EXPECT_EQ(dev.Product, "Product");
        EXPECT_EQ(dev.Attributes.VersionNumber, 0x0111);
    }
}

// The provider and the controller over a made-up machine: what hidapi lists,
// described from the sysfs tree, one device per top-level collection.
TEST_F(FakeSysfs, ProviderListsWhatTheEnumerationAndSysfsDescribe) {
    EnsureApplication();
    const QString usb = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
    AddUsbDevice(usb, "1", "5", "046d", "c52b");
    AddNode("hidraw0", usb + "/1-2:1.1/0003:046D:C52B.0001", "0003:0000046D:0000C52B",
            kMouseAndConsumer);
    AddNode("hidraw3", "devices/virtual/misc/uhid/0003:0A2B:1F00.0005", "0003:00000A2B:00001F00",
            kVendor);
    std::vector<HidEnumEntry> entries{Entry("/dev/hidraw0", 0x01, 0x02),
                                      Entry("/dev/hidraw0", 0x0C, 0x01),
                                      Entry("/dev/hidraw3", 0xFF00, 0x01, 0x0A2B, 0x1F00)};
    auto* provider = new HidapiProvider([&entries] { return entries; }, root.path());
    HidController controller;
    controller.AddProvider(provider);
    controller.Rescan();

    const struct {
        const char* path;
        uint16_t vid;
        uint16_t in, out;
        std::optional<UsbDeviceAddress> usb;
    } want[] = {
        {"/dev/hidraw0", 0x046D, 4, 0, UsbDeviceAddress{1, 5}},
        {"/dev/hidraw0#2", 0x046D, 3, 0, UsbDeviceAddress{1, 5}},
        {"/dev/hidraw3", 0x0A2B, 65, 65, std::nullopt}, // uhid: no USB strings
    };
    ASSERT_EQ(controller.DeviceCount(), 3);
    controller.EnumerateDevices([&](HidDevice& dev, int idx) {
        const auto& w = want[idx];
        SCOPED_TRACE(w.path);
        auto* hid = dynamic_cast<HidapiDevice*>(&dev);
        EXPECT_TRUE(hid);
        if (!hid) return false;
        EXPECT_EQ(dev.Path(), w.path);
        EXPECT_EQ(dev.GetAttributes().VendorID, w.vid);
        EXPECT_EQ(hid->Info().Caps.InputReportByteLength, w.in);
        EXPECT_EQ(hid->Info().Caps.OutputReportByteLength, w.out);
        EXPECT_EQ(hid->Info().Usb, w.usb);
        EXPECT_EQ(hid->Info().Product, "Product");
        return true;
    });

    // A scan of the machine unchanged is no change; the next one follows the
    // machine: a device gone is gone.
    int changes = 0;
    QObject::connect(&controller, &HidController::OnDeviceChange, [&] { ++changes; });
    controller.Rescan();
    EXPECT_EQ(changes, 0);
    entries.pop_back();
    controller.Rescan();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller.DeviceCount(), 2);
}

TEST_F(FakeSysfs, SingleCollectionNodesKeepEveryReportAndTheirOwnIdMode) {
    const QString usb = "devices/pci0000:00/usb3/3-1";
    AddUsbDevice(usb, "3", "12", "0a2b", "1f00");
    AddNode("hidraw4", usb + "/3-1:1.0/0003:0A2B:1F00.0004", "0003:00000A2B:00001F00", kVendor);
    AddNode("hidraw5", "devices/pci0000:00/usb3/3-2/3-2:1.0/0003:04D9:1702.0005",
            "0003:000004D9:00001702", kKeyboard);

    const auto d = DescribeDevices(
        {Entry("/dev/hidraw4", 0xFF00, 0x01, 0x0A2B, 0x1F00), Entry("/dev/hidraw5", 0x01, 0x06)},
        root.path());
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].Caps.InputReportByteLength, 65);
    EXPECT_EQ(d[0].Caps.OutputReportByteLength, 65);
    EXPECT_EQ(d[0].Caps.FeatureReportByteLength, 0);
    EXPECT_TRUE(d[0].UsesReportIds);
    EXPECT_TRUE(d[0].OwnInputReportIds.empty());
    EXPECT_EQ(d[0].Usb, (UsbDeviceAddress{3, 12}));
    EXPECT_EQ(d[1].Caps.InputReportByteLength, 9);
    EXPECT_EQ(d[1].Caps.OutputReportByteLength, 2);
    EXPECT_FALSE(d[1].UsesReportIds);
    EXPECT_FALSE(d[1].Usb) << "no busnum above the interface";
}

TEST_F(FakeSysfs, NoUsbStringsOffUsbOrForAnotherDevice) {
    // Bluetooth behind a USB dongle: the dongle is not the HID device.
    AddUsbDevice("devices/usb1/1-4", "1", "3", "8087", "0a2b");
    AddNode("hidraw1", "devices/usb1/1-4/1-4:1.0/bluetooth/hci0/hci0:256/0005:046D:B01A.0002",
            "0005:0000046D:0000B01A", kVendor);
    // uhid device claiming to be on USB.
    AddNode("hidraw2", "devices/virtual/misc/uhid/0003:046D:C52B.0003", "0003:0000046D:0000C52B",
            kVendor);
    // USB parent whose IDs are not the HID device's.
    AddUsbDevice("devices/usb2/2-1", "2", "7", "1234", "5678");
    AddNode("hidraw3", "devices/usb2/2-1/2-1:1.0/0003:046D:C52B.0004", "0003:0000046D:0000C52B",
            kVendor);

    for (const char* node : {"hidraw1", "hidraw2", "hidraw3"})
        EXPECT_FALSE(FindUsbParent(node, {0x046D, 0xC52B, 0}, root.path())) << node;
    EXPECT_FALSE(FindUsbParent("hidraw9", {0x046D, 0xC52B, 0}, root.path()));
    EXPECT_FALSE(FindUsbParent("", {0x046D, 0xC52B, 0}, root.path()));
}

TEST_F(FakeSysfs, UnreadableDescriptorListsTheNodeOnceWithoutLengths) {
    AddNode("hidraw6", "devices/virtual/misc/uhid/0003:1111:2222.0006", "0003:00001111:00002222",
            QByteArray());
    const auto d = DescribeDevices(
        {Entry("/dev/hidraw6", 0x01, 0x06), Entry("/dev/hidraw6", 0x0C, 0x01)}, root.path());
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].Path, "/dev/hidraw6");
    EXPECT_EQ(d[0].Caps.InputReportByteLength, 0);
    EXPECT_EQ(d[0].Caps.OutputReportByteLength, 0);
    EXPECT_EQ(d[0].Caps.FeatureReportByteLength, 0);
}

TEST_F(FakeSysfs, UsageHidapiDoesNotMatchStillGivesTheFirstCollection) {
    AddNode("hidraw7", "devices/virtual/misc/uhid/0003:1111:2222.0007", "0003:00001111:00002222",
            kVendor);
    const auto d = DescribeDevices({Entry("/dev/hidraw7", 0x0001, 0x0000)}, root.path());
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].Path, "/dev/hidraw7");
    EXPECT_EQ(d[0].Caps.InputReportByteLength, 65);
}

TEST(HidrawNodeName, AcceptsOnlyHidrawNodes) {
    EXPECT_EQ(HidrawNodeName("/dev/hidraw12"), "hidraw12");
    EXPECT_EQ(HidrawNodeName("/dev/hidraw"), "");
    EXPECT_EQ(HidrawNodeName("/dev/../etc/hidraw1"), "");
    EXPECT_EQ(HidrawNodeName("/dev/hidraw1/../../x"), "");
    EXPECT_EQ(HidrawNodeName("1-2:1.0"), "");
}

TEST(HidapiDevice, NodeThatCannotBeOpenedIsListedButNotUsable) {
    HidapiDeviceInfo info;
    info.Path = "/dev/hidraw-absent";
    info.NodePath = "/dev/hidraw-absent";
    info.Product = "Gadget";
    info.Attributes = {0x0A2B, 0x1F00, 0x0100};
    info.Caps = {65, 65, 0};
    info.Usb = UsbDeviceAddress{999, 999};
    HidapiDevice dev(info);

    EXPECT_EQ(dev.Path(), "/dev/hidraw-absent");
    // Listed by its IDs: no strings from a device the program cannot open.
    EXPECT_EQ(dev.GetProductString(), QString());
    EXPECT_EQ(dev.GetManufacturerString(), QString());
    EXPECT_EQ(dev.GetAttributes().ProductID, 0x1F00);
    const HidCaps caps = dev.GetCaps();
    EXPECT_EQ(caps.InputReportByteLength, 0);
    EXPECT_EQ(caps.OutputReportByteLength, 0);
    EXPECT_EQ(caps.FeatureReportByteLength, 0);

    uint8_t buf[65] = {};
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(dev.ReadReport(buf, 65, 60000), HidDevice::ReadFailed);
    EXPECT_EQ(dev.WriteReport(buf, 65), 0);
    EXPECT_EQ(dev.GetIndexedString(1), QString());
    EXPECT_TRUE(dev.GetLanguageNames().isEmpty());
    EXPECT_LT(t.elapsed(), 30000) << "failures must not wait for the timeout";
}

// Handles of a node, counted: how many opens, how many still open.
struct CountingNodes {
    int opens = 0;
    std::shared_ptr<int> live = std::make_shared<int>(0);
    std::shared_ptr<bool> failReads = std::make_shared<bool>(false);
    // The node refuses to open, as one whose device has left does.
    bool failOpens = false;

    struct Handle final : HidNodeHandle {
        std::shared_ptr<int> live;
        std::shared_ptr<bool> fail;
        Handle(std::shared_ptr<int> l, std::shared_ptr<bool> f) : live(l), fail(f) { ++*live; }
        ~Handle() override { --*live; }
        int Read(uint8_t* dst, int size, int) override {
            if (*fail) return -1;
            dst[0] = 3;
            return std::min(size, 2);
        }
        int Write(const uint8_t*, int count) override { return count; }
    };
    HidNodeOpener Opener() {
        return [this](const QByteArray&) -> std::unique_ptr<HidNodeHandle> {
            if (failOpens) return nullptr;
            ++opens;
            return std::make_unique<Handle>(live, failReads);
        };
    }
};

// A listed hidraw node: a plain file in the place of /dev/hidraw5 and its
// HID device in a fake sysfs.
class ListedNode : public FakeSysfs {
protected:
    QString node = root.filePath("hidraw5-node");
    void SetUp() override {
        AddNode("hidraw5", "devices/virtual/misc/uhid/0003:0A2B:1F00.0005",
                "0003:00000A2B:00001F00", kVendor);
        Touch(node);
    }
    static void Touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    HidapiDeviceInfo Info() const {
        HidapiDeviceInfo info;
        info.Path = "/dev/hidraw5";
        info.NodePath = QFile::encodeName(node);
        info.NodeName = "hidraw5";
        info.SysfsRoot = root.path();
        info.Node = ReadNodeIdentity(info.NodePath, info.NodeName, info.SysfsRoot);
        info.Product = "Gadget";
        info.Attributes = {0x0A2B, 0x1F00, 0x0100};
        info.Caps = {65, 65, 0};
        return info;
    }
    void ExpectOldObjectAnswersNothing(const std::function<void()>& replace);
};

TEST_F(ListedNode, OpenOnlyToMoveReportsAndCloseAfter) {
    CountingNodes nodes;
    HidapiDevice dev(Info(), nodes.Opener());
    // Listing and querying open nothing.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dev.GetProductString(), "Gadget");
        EXPECT_EQ(dev.GetCaps().OutputReportByteLength, 65);
    }
    EXPECT_EQ(nodes.opens, 0);

    // A write opens and closes.
    uint8_t buf[65] = {1};
    EXPECT_EQ(dev.WriteReport(buf, 65), 65);
    EXPECT_EQ(nodes.opens, 1);
    EXPECT_EQ(*nodes.live, 0);

    // Reading keeps one handle from the first read to the end of reading...
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dev.ReadReport(buf, 65, 10), 2);
    EXPECT_EQ(nodes.opens, 2);
    EXPECT_EQ(*nodes.live, 1);
    dev.EndReading();
    EXPECT_EQ(*nodes.live, 0);
    // ...or to a failed read. The handle is let go at once and the node
    // opened again: when that works the device is still there and only the
    // read failed; when it does not, the device is gone.
    EXPECT_EQ(dev.ReadReport(buf, 65, 10), 2);
    *nodes.failReads = true;
    EXPECT_EQ(dev.ReadReport(buf, 65, 10), HidDevice::ReadError);
    EXPECT_EQ(nodes.opens, 4);
    EXPECT_EQ(*nodes.live, 1);
    nodes.failOpens = true;
    EXPECT_EQ(dev.ReadReport(buf, 65, 10), HidDevice::ReadFailed);
    EXPECT_EQ(*nodes.live, 0);
    nodes.failOpens = false;

    // A reader about to start listens before the command that makes the
    // device talk goes out, and its reads use that handle.
    *nodes.failReads = false;
    dev.BeginReading();
    EXPECT_EQ(*nodes.live, 1);
    EXPECT_EQ(dev.WriteReport(buf, 65), 65);
    EXPECT_EQ(*nodes.live, 1);
    EXPECT_EQ(dev.ReadReport(buf, 65, 10), 2);
    EXPECT_EQ(nodes.opens, 6);
    dev.EndReading();
    EXPECT_EQ(*nodes.live, 0);
}

// The node left and came back, or another device took its name: the old
// object answers nothing and never opens the newcomer, and the object for
// the newcomer has another identity under the same path.
void ListedNode::ExpectOldObjectAnswersNothing(const std::function<void()>& replace) {
    CountingNodes nodes;
    const HidapiDeviceInfo info = Info();
    HidapiDevice dev(info, nodes.Opener());
    EXPECT_EQ(dev.GetCaps().InputReportByteLength, 65);
    EXPECT_EQ(dev.GetReportDescriptor(), kVendor);
    replace();

    const HidapiDeviceInfo now = Info();
    EXPECT_NE(now.Node, info.Node);
    EXPECT_NE(HidapiDevice(now).Identity(), dev.Identity());
    EXPECT_EQ(HidapiDevice(now).Path(), dev.Path());

    uint8_t buf[65] = {};
    EXPECT_EQ(dev.GetProductString(), QString());
    EXPECT_EQ(dev.GetCaps().InputReportByteLength, 0);
    EXPECT_EQ(dev.GetReportDescriptor(), QByteArray());
    EXPECT_EQ(dev.WriteReport(buf, 65), 0);
    EXPECT_EQ(dev.ReadReport(buf, 65, 10), HidDevice::ReadFailed);
    EXPECT_EQ(nodes.opens, 0);
}

TEST_F(ListedNode, NodeMadeAnewIsAnotherDevice) {
    ExpectOldObjectAnswersNothing([this] {
        // Made before the old one goes, so that its inode differs.
        const QString fresh = node + ".new";
        Touch(fresh);
        ASSERT_TRUE(QFile::remove(node));
        ASSERT_TRUE(QFile::rename(fresh, node));
    });
}

TEST_F(ListedNode, NextKernelDeviceUnderTheNameIsAnotherDevice) {
    ExpectOldObjectAnswersNothing([this] {
        const QString link = root.filePath("class/hidraw/hidraw5/device");
        ASSERT_TRUE(QFile::remove(link));
        const QString next = "devices/virtual/misc/uhid/0003:0A2B:1F00.0006";
        ASSERT_TRUE(QDir(root.path()).mkpath(next));
        ASSERT_TRUE(QFile::link(root.filePath(next), link));
    });
}

// A device with a path and an identity of our choosing.
class NamedDevice final : public HidDevice {
public:
    NamedDevice(QString path, QString identity) : path_(path), identity_(identity) {}
    QString Path() const override { return path_; }
    QString Identity() const override { return identity_; }
    QString GetProductString() override { return {}; }
    QString GetManufacturerString() override { return {}; }
    QString GetSerialNumberString() override { return {}; }
    HidAttributes GetAttributes() const override { return {}; }
    HidCaps GetCaps() override { return {}; }
    QString GetIndexedString(int) override { return {}; }
    QStringList GetLanguageNames() override { return {}; }
    int ReadReport(uint8_t*, int, int) override { return ReadTimeout; }
    int WriteReport(const uint8_t*, int) override { return 0; }

private:
    QString path_, identity_;
};

class ListProvider : public HidDeviceProvider {
public:
    std::vector<HidDevicePtr> devices;
    std::vector<HidDevicePtr> Scan() override { return devices; }
};

TEST(HidController, DeviceBackUnderItsPathIsAChange) {
    EnsureApplication();
    HidController controller;
    auto* provider = new ListProvider;
    controller.AddProvider(provider);
    int changes = 0;
    QObject::connect(&controller, &HidController::OnDeviceChange, [&] { ++changes; });
    auto first = std::make_shared<NamedDevice>("/dev/hidraw5", "one");
    provider->devices = {first};
    controller.Rescan();
    EXPECT_EQ(changes, 1);

    // The same device found again: no change, and the object in hand stays.
    provider->devices = {std::make_shared<NamedDevice>("/dev/hidraw5", "one")};
    controller.Rescan();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller.AcquireDevice(0), first);

    // Another device under the same path: a change, and a new object.
    auto second = std::make_shared<NamedDevice>("/dev/hidraw5", "two");
    provider->devices = {second};
    controller.Rescan();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(controller.AcquireDevice(0), second);
}

// Raw reads that hand out the given reports one per call, then time out.
struct ScriptedRead {
    std::vector<std::vector<uint8_t>> reports;
    int sleepMs = 0;
    size_t next = 0;
    int operator()(uint8_t* dst, int size, int) {
        if (sleepMs) QThread::msleep(sleepMs);
        if (next >= reports.size()) return sleepMs ? 0 : -1;
        const auto& r = reports[next++];
        const int n = std::min(int(r.size()), size);
        std::copy(r.begin(), r.begin() + n, dst);
        return n;
    }
};

TEST(ReadHidrawReport, UnnumberedReportsGetIdZeroInFront) {
    ScriptedRead raw{{{0xAA, 0xBB, 0xCC}, {0x11, 0x22}}};
    uint8_t buf[8] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ReadHidrawReport(std::ref(raw), false, {}, buf, 8, 200), 4);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{0, 0xAA, 0xBB, 0xCC}));
    // A buffer of one byte holds just the ID; the report is still consumed.
    EXPECT_EQ(ReadHidrawReport(std::ref(raw), false, {}, buf, 1, 200), 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(raw.next, 2u);
    EXPECT_EQ(ReadHidrawReport(std::ref(raw), false, {}, buf, 8, 200), HidDevice::ReadFailed);
}

TEST(ReadHidrawReport, NumberedReportsComeAsTheyAre) {
    ScriptedRead raw{{{0x03, 1, 2}}};
    uint8_t buf[8] = {};
    EXPECT_EQ(ReadHidrawReport(std::ref(raw), true, {}, buf, 8, 200), 3);
    EXPECT_EQ(buf[0], 0x03);
    EXPECT_EQ(ReadHidrawReport(std::ref(raw), true, {}, buf, 0, 200), HidDevice::ReadFailed);
}

TEST(ReadHidrawReport, SharedNodePassesOverOtherCollectionsReports) {
    ScriptedRead raw{{{0x02, 9}, {0x05, 9}, {0x01, 7, 8}}};
    uint8_t buf[8] = {};
    EXPECT_EQ(ReadHidrawReport(std::ref(raw), true, {1, 3}, buf, 8, 200), 3);
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_EQ(buf[1], 7);

    // Only foreign reports, 50 s of them: the timeout still holds, so most
    // are left unread.
    ScriptedRead foreign{std::vector<std::vector<uint8_t>>(10000, {0x02, 0}), 5};
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ReadHidrawReport(std::ref(foreign), true, {1}, buf, 8, 60), HidDevice::ReadTimeout);
    EXPECT_LT(foreign.next, foreign.reports.size() / 2);
    EXPECT_GE(t.elapsed(), 55);
}

// hidapi's own enumeration, on whatever this machine has; the made-up
// machines above and korvalen-cli's list check what is made of it.
TEST(HidapiProvider, ScanAndControllerRunOnThisMachine) {
    EnsureApplication();
    auto* provider = new HidapiProvider;
    const auto found = provider->Scan();
    if (found.empty()) GTEST_SKIP() << "this machine lists no HID devices";
    for (const auto& dev : found) {
        ASSERT_TRUE(dev);
        EXPECT_TRUE(dev->Path().startsWith("/dev/hidraw")) << dev->Path().toStdString();
        dev->GetCaps(); // answers without opening, never hangs
    }
    HidController controller;
    controller.AddProvider(provider);
    controller.Rescan();
    EXPECT_EQ(controller.DeviceCount(), int(found.size()));
    // A second scan of an unchanged machine finds the same identities.
    QStringList first, second;
    for (const auto& d : found)
        first << d->Identity();
    for (const auto& d : provider->Scan())
        second << d->Identity();
    EXPECT_EQ(first, second);
}

} // namespace
