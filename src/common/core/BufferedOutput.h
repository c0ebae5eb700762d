#pragma once
// Text output gathered in a large buffer and handed to a file descriptor in
// big writes: the sample files run to millions of short rows, and one write
// call per row would cost more than formatting them.

#include <QByteArray>
#include <chrono>
#include <cstdint>

namespace korvalen {

class BufferedOutput {
public:
    static constexpr qsizetype DefaultCapacity = qsizetype(1) << 20;

    // fd stays the caller's: it is neither closed nor synced here.
    explicit BufferedOutput(int fd, qsizetype capacity = DefaultCapacity);

    // Room for n more bytes (n up to the capacity), flushing first when needed.
    char* reserve(qsizetype n);
    void commit(qsizetype n) { used_ += n; }
    void append(const char* bytes, qsizetype n);
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    // Writes what is gathered; after an error nothing more is written.
    void flush();
    qsizetype pending() const { return used_; }
    // errno of the first failed write, 0 while all went well.
    int error() const { return error_; }

private:
    void writeAll(const char* p, qsizetype n);

    int fd_;
    QByteArray buf_;
    qsizetype used_ = 0;
    int error_ = 0;
};

// Decimal digits of v at p, no leading zeros (20 at most); returns how many.
int FormatUnsigned(char* p, uint64_t v);

// Seconds with six decimals ("-0.000250", "12.345678"), rounded to the
// nearest microsecond; at most MaxSecondsChars characters; returns how many.
constexpr int MaxSecondsChars = 1 + 20 + 1 + 6;
int FormatSeconds(char* p, std::chrono::nanoseconds t);

} // namespace korvalen
