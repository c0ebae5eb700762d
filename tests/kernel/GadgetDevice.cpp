// The device side of the kernel checks: plays the measuring device through
// the node of a USB HID gadget function (/dev/hidgN), while the console talks
// to the same device through hidraw on the host side of the bus.
//
//   kernel_gadget play  HIDG RECORD [FRAMES_PER_SECOND]
//       the built-in simulator's device, the same model the console lists
//       with --simulate: mode commands start and stop its stream frames and
//       parameter reports, parameter writes change its parameters; stream
//       frames at the commanded clock, or at the rate given
//   kernel_gadget flood HIDG RECORD SECONDS
//       from the first mode command that asks for the stream on, numbered
//       frames (GadgetFrames.h) as fast as the host takes them, for SECONDS;
//       then "sent N" on standard output
//
// RECORD gets one line per report, in the order they passed: "O" for an
// output report received, "I" for an input report the host took, then every
// byte in hex ("O 01 01 06 01 ..."). The program ends on SIGTERM or SIGINT.
// Unplugging the gadget (its UDC unbound) only pauses it: reports wait until
// the gadget is bound again.

#include "GadgetFrames.h"
#include "device/backend/SimulatedDevice.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace korvalen;
using namespace std::chrono_literals;

namespace {

std::atomic<bool> stopping{false};
constexpr int PollMs = 100;

// Appends report lines; shared by the threads.
class Record {
public:
    explicit Record(const char* path)
        : fd_(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644)) {
        if (fd_ < 0) std::perror(path);
    }
    ~Record() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    void Line(char kind, const uint8_t* bytes, int n) {
        std::string line(1, kind);
        char hex[4];
        for (int i = 0; i < n; ++i) {
            std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
            line += hex;
        }
        line += '\n';
        std::lock_guard lock(mutex_);
        if (::write(fd_, line.data(), line.size()) != ssize_t(line.size())) std::perror("record");
    }

private:
    int fd_;
    std::mutex mutex_;
};

// One thread's handle of the gadget node. Non-blocking with poll, so every
// wait ends within PollMs to notice the end; an error other than "not now"
// (the gadget unbound, the node gone) closes it, and it is opened again.
class GadgetNode {
public:
    explicit GadgetNode(const char* path) : path_(path) {}
    ~GadgetNode() { Close(); }

    // An output report, or 0 when none came within PollMs.
    int Read(uint8_t* buf, int size) {
        if (!Wait(POLLIN)) return 0;
        const ssize_t n = ::read(fd_, buf, size_t(size));
        if (n < 0 && errno != EAGAIN && errno != EINTR) Failed("read");
        return n > 0 ? int(n) : 0;
    }

    // Sends one input report; false only when the program is ending first.
    bool Write(const uint8_t* buf, int n) {
        while (!stopping) {
            if (!Wait(POLLOUT)) continue;
            const ssize_t w = ::write(fd_, buf, size_t(n));
            if (w == n) return true;
            if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (w >= 0) errno = EIO;
            Failed("write");
        }
        return false;
    }

    // True once the last input report written has been taken by the host.
    bool Drained(std::chrono::milliseconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end)
            if (Wait(POLLOUT)) return true;
        return false;
    }

private:
    const char* path_;
    int fd_ = -1;

    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    void Failed(const char* what) {
        std::fprintf(stderr, "kernel_gadget: %s %s: %s\n", what, path_, std::strerror(errno));
        Close();
        std::this_thread::sleep_for(50ms);
    }
    bool Wait(short events) {
        if (fd_ < 0) fd_ = ::open(path_, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
            return false;
        }
        pollfd p{fd_, events, 0};
        const int r = ::poll(&p, 1, PollMs);
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            errno = EIO;
            Failed("poll");
            return false;
        }
        return r > 0;
    }
};

// Reads output reports until the end, recording each and handing it on.
void TakeOutputReports(const char* path, Record& record,
                       const std::function<void(const uint8_t*, int)>& onReport) {
    GadgetNode node(path);
    uint8_t buf[1024];
    while (!stopping) {
        const int n = node.Read(buf, sizeof buf);
        if (n <= 0) continue;
        record.Line('O', buf, n);
        onReport(buf, n);
    }
}

void Play(const char* path, Record& record, int framesPerSecond) {
    SimulatedDevice device(framesPerSecond);
    std::thread output(TakeOutputReports, path, std::ref(record),
                       [&](const uint8_t* buf, int n) { device.WriteReport(buf, n); });
    GadgetNode node(path);
    SimReport report;
    while (!stopping) {
        const int n = device.ReadReport(report.data(), int(report.size()), PollMs);
        if (n > 0 && node.Write(report.data(), n)) record.Line('I', report.data(), n);
    }
    output.join();
}

void Flood(const char* path, Record& record, int seconds) {
    std::atomic<bool> wanted{false};
    std::thread output(TakeOutputReports, path, std::ref(record), [&](const uint8_t* buf, int n) {
        if (n >= 2 && buf[0] == SimModeReportId && (buf[1] & SimRequestStream)) wanted = true;
    });
    while (!stopping && !wanted)
        std::this_thread::sleep_for(10ms);

    GadgetNode node(path);
    uint64_t sent = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!stopping && std::chrono::steady_clock::now() < end) {
        const SimReport frame = kernel::NumberedFrame(sent);
        if (!node.Write(frame.data(), int(frame.size()))) break;
        record.Line('I', frame.data(), int(frame.size()));
        ++sent;
    }
    if (!node.Drained(2s)) std::fprintf(stderr, "kernel_gadget: the last frame was not taken\n");
    std::printf("sent %llu\n", static_cast<unsigned long long>(sent));
    std::fflush(stdout);
    output.join();
}

int Usage() {
    std::fprintf(stderr, "usage: kernel_gadget play HIDG RECORD [FRAMES_PER_SECOND]\n"
                         "       kernel_gadget flood HIDG RECORD SECONDS\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) return Usage();
    const std::string mode = argv[1];
    if (!(mode == "play" && argc <= 5) && !(mode == "flood" && argc == 5)) return Usage();

    // The end is taken by one thread; the workers notice it within PollMs.
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
    std::thread([ends] {
        int sig = 0;
        sigwait(&ends, &sig);
        stopping = true;
    }).detach();

    Record record(argv[3]);
    if (!record.Ok()) return 1;
    if (mode == "play")
        Play(argv[2], record, argc == 5 ? std::atoi(argv[4]) : 0);
    else
        Flood(argv[2], record, std::atoi(argv[4]));
    return 0;
}
