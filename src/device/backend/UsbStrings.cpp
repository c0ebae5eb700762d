/*
 * Asks a USB device for its string descriptors with control requests on its usbfs node and turns
 * the raw bytes into text or language IDs. LanguageIds and IndexedString take the mutex and call
 * Request, which opens a session when there is none and leaves the raw descriptor in the caller's
 * buffer for the decoders. The session, the chosen language and the end of the quiet period are
 * shared between calls, so Request must run with the mutex held. Failures reach the caller as
 * empty results.
 */
#include "device/backend/UsbStrings.h"

#include <algorithm>
#include <fcntl.h>
#include <libusb.h>
#include <unistd.h>

namespace korvalen {

namespace {

constexpr unsigned kRequestTimeoutMs = 200;
constexpr auto kQuietAfterTimeout = std::chrono::seconds(1);
constexpr uint16_t kEnglishUs = 0x0409;
// bLength is a single byte, so no descriptor is longer. Request passes this as the transfer
// length, so its buffer must hold as much.
constexpr int kMaxDescriptor = 255;

} // namespace

QString UsbNodePath(const UsbDeviceAddress& where) {
    return QString::asprintf("/dev/bus/usb/%03d/%03d", where.Bus, where.Address);
}

QString DecodeUsbStringDescriptor(const uint8_t* data, int size) {
    if (!data || size < 2 || data[1] != LIBUSB_DT_STRING) return {};
    const int length = std::min<int>(data[0], size);
    QString text;
    // The test on i + 1 drops an odd trailing byte: with length 5 only the unit at offsets 2 and 3
    // is read.
    for (int i = 2; i + 1 < length; i += 2) {
        const char16_t unit = char16_t(data[i] | data[i + 1] << 8);
        if (unit == 0) break;
        text.append(QChar(unit));
    }
    return text;
}

std::vector<uint16_t> DecodeLangIdTable(const uint8_t* data, int size) {
    std::vector<uint16_t> ids;
    if (!data || size < 2 || data[1] != LIBUSB_DT_STRING) return ids;
    const int length = std::min<int>(data[0], size);
    for (int i = 2; i + 1 < length; i += 2)
        ids.push_back(uint16_t(data[i] | data[i + 1] << 8));
    return ids;
}

struct UsbStringReader::Session {
    int fd = -1;
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;

    // The handle belongs to the context and works on fd, so they are released in this order. The
    // checks let a half-opened session be destroyed too.
    ~Session() {
        if (handle) libusb_close(handle); // leaves the wrapped descriptor open
        if (context) libusb_exit(context);
        if (fd >= 0) ::close(fd);
    }

    static std::unique_ptr<Session> Open(UsbDeviceAddress where) {
        // Only wrapped descriptors are used, so libusb need not scan the bus
        // or watch hotplug for every context made here.
        static std::once_flag noDiscovery;
        // With a null context the option becomes the default for contexts created later, so this
        // has to come before libusb_init.
        std::call_once(noDiscovery,
                       [] { libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY); });

        auto s = std::make_unique<Session>();
        const QByteArray node = UsbNodePath(where).toLatin1();
        // Control requests need write access to the node, which the usual
        // rules give to root only; a plain user then gets no strings.
        s->fd = ::open(node.constData(), O_RDWR | O_CLOEXEC);
        if (s->fd < 0) return nullptr;
        if (libusb_init(&s->context) != 0) {
            s->context = nullptr;
            return nullptr;
        }
        if (libusb_wrap_sys_device(s->context, intptr_t(s->fd), &s->handle) != 0) {
            s->handle = nullptr;
            return nullptr;
        }
        return s;
    }
};

UsbStringReader::UsbStringReader(UsbDeviceAddress where) : where_(where) {}

UsbStringReader::~UsbStringReader() = default;

int UsbStringReader::Request(uint8_t index, uint16_t langId, uint8_t* buf) {
    const auto now = std::chrono::steady_clock::now();
    if (now < quietUntil_) return LIBUSB_ERROR_TIMEOUT;
    if (!session_) session_ = Session::Open(where_);
    if (!session_) return LIBUSB_ERROR_ACCESS;
    constexpr uint8_t kDeviceToHost = uint8_t(LIBUSB_ENDPOINT_IN) |
                                      uint8_t(LIBUSB_REQUEST_TYPE_STANDARD) |
                                      uint8_t(LIBUSB_RECIPIENT_DEVICE);
    // wValue holds the descriptor type in its high byte and the index in its low one: string 2 is
    // 0x0302.
    const int r = libusb_control_transfer(
        session_->handle, kDeviceToHost, LIBUSB_REQUEST_GET_DESCRIPTOR,
        uint16_t(LIBUSB_DT_STRING << 8 | index), langId, buf, kMaxDescriptor, kRequestTimeoutMs);
    if (r == LIBUSB_ERROR_TIMEOUT)
        quietUntil_ = std::chrono::steady_clock::now() + kQuietAfterTimeout;
    // Gone or reset: a later call opens whatever is at that address anew.
    if (r == LIBUSB_ERROR_NO_DEVICE) session_.reset();
    return r;
}

std::vector<uint16_t> UsbStringReader::LanguageIds() {
    std::lock_guard lock(mutex_);
    uint8_t buf[kMaxDescriptor];
    const int n = Request(0, 0, buf);
    return n > 0 ? DecodeLangIdTable(buf, n) : std::vector<uint16_t>{};
}

QString UsbStringReader::IndexedString(int index) {
    if (index < 1 || index > 255) return {};
    std::lock_guard lock(mutex_);
    uint8_t buf[kMaxDescriptor];
    if (!stringLanguage_) {
        // US English as Windows asks for it when the device has it, else the
        // device's first language.
        const int n = Request(0, 0, buf);
        // A stall (PIPE) counts as having no language table and leads to US English. Other errors
        // return before stringLanguage_ is set, so the next call asks for the table again.
        if (n < 0 && n != LIBUSB_ERROR_PIPE) return {};
        const auto ids = n > 0 ? DecodeLangIdTable(buf, n) : std::vector<uint16_t>{};
        const bool english = std::find(ids.begin(), ids.end(), kEnglishUs) != ids.end();
        stringLanguage_ = english || ids.empty() ? kEnglishUs : ids.front();
    }
    const int n = Request(uint8_t(index), *stringLanguage_, buf);
    return n > 0 ? DecodeUsbStringDescriptor(buf, n) : QString();
}

} // namespace korvalen
