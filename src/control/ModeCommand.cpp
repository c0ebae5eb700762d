// The mode command: what the device is asked to send.

#include "control/core/ModeCommand.h"
#include "acquisition/Chart.h"
#include "app/TForm1.h"

#include <QRadioButton>

namespace korvalen {

void TForm1::SendModeCommand() {
    // With Read up nothing is built or sent, and V.ctl.ModeCmd keeps its previous bytes.
    if (!Read->Down()) return;
    BuildModeCommand(V.ctl.ModeCmd, RDgr->Down(), RDpar->Down(), RadioButton15->isChecked(),
                     RadioButton16->isChecked(), RadioButton12->isChecked(),
                     RadioButton13->isChecked(), RadioButton14->isChecked(), V.ctl.ChVar);
    WriteModeReport();
}

void TForm1::WriteModeReport() {
    // Must come before CurDevice is used below; without a device nothing is written or logged.
    if (!TakeSelectedDevice()) return;
    const int L = CurDevice->GetCaps().OutputReportByteLength;
    const std::vector<uint8_t> report = ModeCommandReport(V.ctl.ModeCmd, L);
    // The line shows the report ID even when nothing goes out.
    WriteAndLog(report.empty() ? V.ctl.ModeCmd.data() : report.data(), int(report.size()));
}

void TForm1::RDgrClick() {
    SendModeCommand();
}

void TForm1::RDparClick() {
    SendModeCommand();
}

void TForm1::RadioButton12Click() {
    SendModeCommand();
}

// The choice is stored in ChVar even while Read is up, and goes out with the next command built.
// With row 4 current and channel 2 checked, channel 2 gets the row's text as title and index 4 as
// variable.
void TForm1::ListBox1Click() {
    const int i = ListBox1->currentRow();
    // currentRow is -1 when the list has no current row.
    if (i < 0 || !ListBox1->item(i)) return;
    const QString name = ListBox1->item(i)->text();
    for (int k = 1; k <= ChannelCount; ++k)
        if (ChannelRadio[k]->isChecked()) {
            Chart1->SetSeriesTitle(k, name);
            SetChannelVariable(V.ctl.ChVar, k, i);
        }
    SendModeCommand();
}

} // namespace korvalen
