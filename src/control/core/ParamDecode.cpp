/*
 * Decodes a parameter report into the stores of ControlVars and checks beforehand whether the
 * catalogue's layout can work. Each kind has a function from entry number to data byte; the length
 * check, the layout check and the decoder share these functions and the InData and Entries limits,
 * so they agree on which entries count. The decoder with a length first asks
 * ParamReportBytesNeeded and passes only long enough reports to the one without. Counts and
 * positions must be set in ControlVars before that.
 */
#include "control/core/ParamDecode.h"

#include <algorithm>
#include <bit>

namespace korvalen {

namespace {

// True when bytes pos .. pos + width - 1 are all data bytes. Positions come
// from the catalogue as any 32-bit number, so the sum is formed in 64 bits.
bool InData(int64_t pos, int width) {
    // With 63 data bytes, a two-byte value may start at 61 (61 + 2 = 63) but not at 62.
    return pos >= 0 && pos + width <= ParamDataBytes;
}

// Entries 1..count fit a store whose slot 0 is unused.
int Entries(int32_t count, size_t storeSize) {
    // A store of 22 takes at most 21 entries, and a negative count gives 0, so loops from 1 to the
    // result stay inside the array.
    return std::clamp<int64_t>(count, 0, int64_t(storeSize) - 1);
}

// Data byte of entry i (1-based) of each kind, from the kind's position.
int64_t StateByte(int32_t position, int i) {
    // Two entries share a byte: from position 1, entries 1 and 2 are in byte 1 and entry 3 is in
    // byte 2.
    return int64_t(position) + (i - 1) / 2;
}
int64_t WordByte(int32_t position, int i) {
    return int64_t(position) + 2 * int64_t(i - 1);
}
int64_t CoefByte(int32_t position, int i) {
    return int64_t(position) + 4 * int64_t(i - 1);
}

// The last data byte that a kind's decoded entries take, -1 for none.
int LastByte(int32_t count, size_t storeSize, int32_t position, int width,
             int64_t (*entryByte)(int32_t, int)) {
    int last = -1;
    const int n = Entries(count, storeSize);
    // Every entry is tested, since the last one may lie outside the data while earlier ones fit.
    // Four words from position 58 start at 58, 60, 62 and 64; only the first two fit, so the
    // result is 61.
    for (int i = 1; i <= n; ++i)
        if (const int64_t p = entryByte(position, i); InData(p, width))
            last = std::max(last, int(p) + width - 1);
    return last;
}

template <size_t N>
void DecodeStates(const uint8_t* data, int32_t count, int32_t position,
                  std::array<QString, N>& texts, QString (*table)(uint8_t)) {
    const int n = Entries(count, N);
    for (int i = 1; i <= n; ++i) {
        const int64_t p = StateByte(position, i);
        if (!InData(p, 1)) continue;
        // Odd entries take the high four bits and even ones the low four: 0x12 gives code 1 to
        // entry 1 and code 2 to entry 2.
        const uint8_t code = i % 2 ? data[p] >> 4 : data[p] & 0x0F;
        const QString text = table(code);
        if (!text.isNull()) texts[i] = text;
    }
}

template <size_t N>
void DecodeWords(const uint8_t* data, int32_t count, int32_t position,
                 std::array<uint16_t, N>& values) {
    const int n = Entries(count, N);
    for (int i = 1; i <= n; ++i) {
        const int64_t p = WordByte(position, i);
        // Words come high byte first, so 0x01 0x2C is 300. Coefficients use the opposite order.
        if (InData(p, 2)) values[i] = uint16_t(data[p] << 8 | data[p + 1]);
    }
}

} // namespace

QString ModeCodeText(uint8_t code) {
    switch (code) {
    case 0:
        return QStringLiteral(QT_TRANSLATE_NOOP("ParamDecode", "Неопределен"));
    case 1:
        return QStringLiteral(QT_TRANSLATE_NOOP("ParamDecode", "Рабочий"));
    case 2:
        return QStringLiteral(QT_TRANSLATE_NOOP("ParamDecode", "Наладочный"));
    }
    // Null, not merely empty, is what the decoder tests to leave the earlier text standing.
    return QString();
}

// Code 0 is not listed here, unlike in the mode table, so a zero half-byte changes nothing on
// display.
QString SignalCodeText(uint8_t code) {
    switch (code) {
    case 1:
        return QStringLiteral(QT_TRANSLATE_NOOP("ParamDecode", "Вкл"));
    case 2:
        return QStringLiteral(QT_TRANSLATE_NOOP("ParamDecode", "Откл"));
    case 3:
        return QStringLiteral(QT_TRANSLATE_NOOP("ParamDecode", "Норма"));
    case 4:
        return QStringLiteral(QT_TRANSLATE_NOOP("ParamDecode", "НижеН"));
    case 5:
        return QStringLiteral(QT_TRANSLATE_NOOP("ParamDecode", "ВышеН"));
    }
    return QString();
}

QString AlarmCodeText(uint8_t code) {
    switch (code) {
    case 1:
        return QStringLiteral(QT_TRANSLATE_NOOP("ParamDecode", "Есть"));
    case 2:
        return QStringLiteral(QT_TRANSLATE_NOOP("ParamDecode", "Нет"));
    case 3:
        return QStringLiteral(QT_TRANSLATE_NOOP("ParamDecode", "Норма"));
    }
    return QString();
}

int ParamReportBytesNeeded(const ControlVars& v) {
    const int last = std::max({
        0, // the mode
        LastByte(v.SignalCount, v.SignalText.size(), v.PosSignal, 1, StateByte),
        LastByte(v.AlarmCount, v.AlarmText.size(), v.PosAlarm, 1, StateByte),
        LastByte(v.ViewCount, v.ViewValue.size(), v.PosView, 2, WordByte),
        LastByte(v.SettingCount, v.SettingValue.size(), v.PosSetting, 2, WordByte),
        LastByte(v.CoefCount, v.CoefValue.size(), v.PosCoef, 4, CoefByte),
    });
    // last is a data index counted from 0: one byte is added for the report ID and one to turn the
    // index into a count. A layout with no entries needs 2 bytes, the ID and the mode.
    return 1 + last + 1;
}

QStringList ParamLayoutFaults(const ControlVars& v) {
    struct Kind {
        const char* section;
        const char* key;
        int32_t count;
        size_t store;
        int32_t position;
        int width;
        int64_t (*entryByte)(int32_t, int);
    };
    // Width and entry function here must stay the same as those used in ParamReportBytesNeeded and
    // in decoding, or a row could be reported as fit and still never be decoded.
    const Kind kinds[] = {
        {"View", "pVi", v.ViewCount, v.ViewValue.size(), v.PosView, 2, WordByte},
        {"Signalling", "pSi", v.SignalCount, v.SignalText.size(), v.PosSignal, 1, StateByte},
        {"Alarm", "pAl", v.AlarmCount, v.AlarmText.size(), v.PosAlarm, 1, StateByte},
        {"Coefficient", "pKo", v.CoefCount, v.CoefValue.size(), v.PosCoef, 4, CoefByte},
        {"Setting", "pZa", v.SettingCount, v.SettingValue.size(), v.PosSetting, 2, WordByte},
    };
    QStringList faults;
    int rows = 0;
    for (const Kind& k : kinds) {
        // Rows beyond the store are neither counted nor checked, as the decoder ignores them too.
        const int n = Entries(k.count, k.store);
        rows += n;
        QStringList outside;
        for (int i = 1; i <= n; ++i)
            if (!InData(k.entryByte(k.position, i), k.width)) outside << QString::number(i);
        if (!outside.isEmpty())
            faults << QStringLiteral("[%1] row %2 lies outside the report's %3 data bytes (%4=%5)")
                          .arg(QLatin1String(k.section), outside.join(QLatin1Char(',')))
                          .arg(ParamDataBytes)
                          .arg(QLatin1String(k.key))
                          .arg(k.position);
    }
    // Only counts matter here: rows that all lie outside the data still count as rows and get
    // their own fault lines.
    if (rows == 0)
        faults.prepend(QStringLiteral("no parameter rows: [View], [Signalling], [Alarm], "
                                      "[Coefficient] and [Setting] are all empty or missing"));
    return faults;
}

bool DecodeParamReport(const uint8_t* report, int length, ControlVars& v) {
    // The length needed follows from the layout, so a report under 64 bytes is still decoded when
    // it reaches the last entry used.
    if (length < ParamReportBytesNeeded(v)) {
        ++v.ShortParamReports;
        return false;
    }
    DecodeParamReport(report, v);
    return true;
}

void DecodeParamReport(const uint8_t* report, ControlVars& v) {
    ++v.ParamRxCount;

    std::array<uint8_t, ParamDataBytes> data;
    // Reads report[1] to report[63] whatever the layout, so the buffer itself must hold 64 bytes
    // even when the report received was shorter.
    std::copy_n(report + 1, ParamDataBytes, data.begin());

    if (const QString mode = ModeCodeText(data[0]); !mode.isNull()) v.ModeText = mode;

    DecodeStates(data.data(), v.SignalCount, v.PosSignal, v.SignalText, SignalCodeText);
    DecodeStates(data.data(), v.AlarmCount, v.PosAlarm, v.AlarmText, AlarmCodeText);
    DecodeWords(data.data(), v.ViewCount, v.PosView, v.ViewValue);
    DecodeWords(data.data(), v.SettingCount, v.PosSetting, v.SettingValue);

    const int coefs = Entries(v.CoefCount, v.CoefValue.size());
    for (int i = 1; i <= coefs; ++i) {
        const int64_t p = CoefByte(v.PosCoef, i);
        if (InData(p, 4))
            v.CoefValue[i] =
                std::bit_cast<float>(PackDWord(data[p], data[p + 1], data[p + 2], data[p + 3]));
    }
}

} // namespace korvalen
