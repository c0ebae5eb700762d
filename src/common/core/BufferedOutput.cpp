/*
 * Pieces gather in a buffer of fixed size and reach the descriptor when the next one would not fit
 * or when flush is called. A caller either appends finished bytes or formats straight into the
 * room reserve gives and then commits the length used. Whatever is still pending goes out only
 * through flush, so a caller flushes last and reads error() after that.
 */
#include "common/core/BufferedOutput.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace korvalen {

BufferedOutput::BufferedOutput(int fd, qsizetype capacity) : fd_(fd) {
    buf_.resize(capacity);
}

char* BufferedOutput::reserve(qsizetype n) {
    if (used_ + n > buf_.size()) flush();
    return buf_.data() + used_;
}

void BufferedOutput::append(const char* bytes, qsizetype n) {
    if (used_ + n > buf_.size()) flush();
    if (n > buf_.size()) {
        // The flush above has already sent the older bytes, so order holds.
        writeAll(bytes, n);
        return;
    }
    std::memcpy(buf_.data() + used_, bytes, size_t(n));
    used_ += n;
}

void BufferedOutput::flush() {
    writeAll(buf_.constData(), used_);
    // Emptied after a failed write too, so later pieces still find room.
    used_ = 0;
}

void BufferedOutput::writeAll(const char* p, qsizetype n) {
    while (n > 0 && error_ == 0) {
        const ssize_t w = ::write(fd_, p, size_t(n));
        if (w < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return;
        }
        p += w;
        n -= w;
    }
}

int FormatUnsigned(char* p, uint64_t v) {
    char tmp[20];
    int n = 0;
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = 0; i < n; ++i)
        p[i] = tmp[n - 1 - i];
    return n;
}

int FormatSeconds(char* p, std::chrono::nanoseconds t) {
    // Division truncates toward zero, so the remainder carries the sign: -1500 ns gives -1 and
    // -500, rounded away from zero to "-0.000002".
    int64_t us = t.count() / 1000;
    const int64_t rest = t.count() % 1000;
    if (rest >= 500) ++us;
    if (rest <= -500) --us;
    int n = 0;
    uint64_t mag = uint64_t(us);
    if (us < 0) {
        p[n++] = '-';
        mag = uint64_t(0) - uint64_t(us);
    }
    n += FormatUnsigned(p + n, mag / 1000000);
    p[n++] = '.';
    uint64_t frac = mag % 1000000;
    for (int k = 5; k >= 0; --k) {
        p[n + k] = char('0' + frac % 10);
        frac /= 10;
    }
    return n + 6;
}

} // namespace korvalen
