// The report history and raw output reports.

#include "app/TForm1.h"
#include "device/core/HistoryLines.h"
#include "device/core/HistoryModel.h"

#include <QLineEdit>
#include <algorithm>
#include <vector>

namespace korvalen {

namespace {
// Report ID and the 64 data bytes the entry grid can hold.
constexpr int RawReportBytes = 65;
} // namespace

void TForm1::ShowReadLB() {
    History->AppendR(Report(), BytesRead());
}

void TForm1::AppendWLine(const uint8_t* report, int written) {
    History->AppendW(report, std::max(written, 0));
}

void TForm1::WriteAndLog(const uint8_t* report, int count) {
    // Nothing goes to a device without output reports; its line shows the
    // report ID alone, as after a failed write. The line never lists more
    // bytes than were handed over.
    const int written = count > 0 ? std::clamp(CurDevice->WriteReport(report, count), 0, count) : 0;
    AppendWLine(report, written);
}

void TForm1::WriteClick() {
    if (!TakeSelectedDevice()) return;
    const int L = CurDevice->GetCaps().OutputReportByteLength;
    // A device with reports longer than the grid gets zeros past it, rather
    // than a write past the end of the buffer.
    std::vector<uint8_t> report(size_t(std::max(L, RawReportBytes)), 0);

    auto take = [](QLineEdit* box) -> uint8_t {
        if (!box) return 0;
        const uint8_t value = ParseHexEntry(box->text());
        box->setText(FormatHexByte(value));
        return value;
    };
    report[0] = take(ReportID);
    for (int k = 1; k < std::min(L, RawReportBytes); ++k)
        report[k] = take(ByteEdits[k - 1]);

    WriteAndLog(report.data(), L);
}

void TForm1::SaveClick() {
    TFileDialog::StartInCurrentDir = true;
    if (!SaveDialog1.Execute(this)) return;
    if (!SaveHistory(*History, SaveDialog1.FileName).ok)
        ShowError(this, QStringLiteral("Cannot create file %1").arg(SaveDialog1.FileName));
}

} // namespace korvalen
