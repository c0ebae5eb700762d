// Reception: the reader thread's start and stop, and the dispatch of each
// received report on the main thread.

#include "app/TForm1.h"
#include "control/core/ModeCommand.h"
#include "device/TDevThread.h"
#include "device/core/HistoryModel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>

namespace korvalen {

namespace {

// Waits until the reader's body has ended while the main thread keeps serving
// its hand-offs: a bare wait() would deadlock on a hand-off already posted.
// Input is held back meanwhile so that no click can start or stop reception
// from inside a stop.
void WaitForEnd(TDevThread* t) {
    const auto flags = QEventLoop::ExcludeUserInputEvents;
    // A stop may begin inside the delivery of posted events (a device change
    // arrives that way). A hand-off posted before that delivery began does
    // not wake a loop nested in it, so it is delivered here by hand; later
    // ones wake the loop as usual.
    QCoreApplication::sendPostedEvents(t, QEvent::MetaCall);
    if (!t->isFinished()) {
        QEventLoop loop;
        QObject::connect(t, &QThread::finished, &loop, &QEventLoop::quit);
        if (!t->isFinished()) loop.exec(flags);
    }
    // The loop may also have been quit from outside (the application ending
    // quits every loop); go on serving until the body is really over.
    while (!t->wait(5)) {
        QCoreApplication::sendPostedEvents(t, QEvent::MetaCall);
        QCoreApplication::processEvents(flags);
    }
}

// Ends and frees the reader, if there is one. A stop entered again from
// inside the wait (a device change arriving meanwhile) waits as well but
// leaves the freeing to the stop that began first.
void EndReader(TForm1& f) {
    TDevThread* t = f.ReadThread;
    if (!t) return;
    t->RequestEnd();
    if (t->Ending) {
        WaitForEnd(t);
        return;
    }
    t->Ending = true;
    WaitForEnd(t);
    if (f.ReadThread == t) f.ReadThread = nullptr;
    delete t;
}

} // namespace

void TForm1::ConnectReception() {
    connect(Read, &QToolButton::clicked, this, &TForm1::ReadClick);
    connect(Esc, &QToolButton::clicked, this, &TForm1::EscClick);
    connect(RDgr, &QToolButton::clicked, this, &TForm1::RDgrClick);
    connect(RDpar, &QToolButton::clicked, this, &TForm1::RDparClick);
    for (QRadioButton* clock : {RadioButton12, RadioButton13, RadioButton14})
        connect(clock, &QRadioButton::toggled, this, [this](bool on) {
            if (on) RadioButton12Click();
        });
    connect(ListBox1, &TListBox::Clicked, this, &TForm1::ListBox1Click);
    connect(Write, &QPushButton::clicked, this, &TForm1::WriteClick);
    connect(Save, &QPushButton::clicked, this, &TForm1::SaveClick);
    connect(OutListBoxEn, &QCheckBox::toggled, this, [this](bool on) {
        if (ReadThread) ReadThread->ShowLines.store(on);
    });
    // The model tells views about new lines once per screen refresh, so the
    // newest line is selected at that rate, not per report. Making it current
    // also scrolls to it, at once when the list is shown, else when it is next
    // shown: an explicit scroll would lay out every row of a hidden list.
    connect(History, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int, int last) {
                HistoryListBox->setCurrentIndex(History->index(last));
            });

    SaveDialog1.Title = QStringLiteral("Save History");
    SaveDialog1.DefaultExt = QStringLiteral("txt");
    SaveDialog1.Filter = QStringLiteral("Text Files *.txt|*.txt|All Files *.*|*.*");
}

void TForm1::ReadClick() {
    if (!Read->Down()) {
        // The device is told to stop sending while the reader still takes
        // what is on its way.
        RDgr->SetDown(false);
        RDpar->SetDown(false);
        BuildStopCommand(V.ctl.ModeCmd);
        WriteModeReport();
    }
    RunReadUSB();
}

void TForm1::RunReadUSB() {
    const bool selected = TakeSelectedDevice();
    if (Read->Down()) {
        if (selected) {
            DevListBox->setEnabled(false);
            // A reader left from before (Read put up by a device change or a
            // selection step) must not go on reading beside the new one.
            EndReader(*this);
            auto* reader = new TDevThread(this);
            reader->Device = CurDevice;
            reader->ShowLines.store(OutListBoxEn->isChecked());
            reader->start();
            ReadThread = reader;
            Label6->hide();
        }
    } else {
        if (selected) DevListBox->setEnabled(true);
        EndReader(*this);
    }
    SendModeCommand();
}

void TForm1::EscClick() {
    if (!Read->Down()) return;
    Read->SetDown(false);
    RDgr->SetDown(false);
    RDpar->SetDown(false);
    ReadClick();
}

void TForm1::EndReception() {
    // No stop command here: after a device change the device may be gone,
    // and closing the window has already taken the normal stop path.
    EndReader(*this);
    Read->SetDown(false);
    DevListBox->setEnabled(true);
}

void TForm1::SortingDataRX() {
    switch (Report()[0]) {
    case 3:
        if (RadioButton15->isChecked())
            ByteFrameRX();
        else
            WordFrameRX();
        break;
    case 4:
        ParseParamRX();
        break;
    default:
        break;
    }
}

const uint8_t* TForm1::Report() const {
    if (!InjectedReport.isEmpty())
        return reinterpret_cast<const uint8_t*>(InjectedReport.constData());
    if (ReadThread) return ReadThread->Report.data();
    // No reader: decoders called outside a hand-off read zeros, never garbage.
    static const uint8_t none[TDevThread::ReportBufferBytes] = {};
    return none;
}

int TForm1::BytesRead() const {
    if (!InjectedReport.isEmpty()) return InjectedBytesRead;
    return ReadThread ? ReadThread->BytesRead : 0;
}

} // namespace korvalen
