#include "reception/Reception.h"

#include "device/core/HistoryModel.h"
#include "reception/Session.h"
#include "reception/TDevThread.h"

#include <QCoreApplication>
#include <QEventLoop>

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

} // namespace

Reception::Reception(Session* session, QObject* parent) : QObject(parent), session_(session) {}

Reception::~Reception() {
    EndReader();
}

void Reception::SetShowLines(bool on) {
    showLines_ = on;
}

void Reception::Start(HidDevicePtr dev) {
    // A reader left from before (Read put up by a device change or a
    // selection step) must not go on reading beside the new one.
    EndReader();
    auto* reader = new TDevThread(this);
    reader->Device = std::move(dev);
    reader->start();
    reader_ = reader;
}

void Reception::EndReader() {
    TDevThread* t = reader_;
    if (!t) return;
    t->RequestEnd();
    // A stop entered again from inside the wait (a device change arriving
    // meanwhile) waits as well but leaves the freeing to the stop that began
    // first.
    if (t->Ending) {
        WaitForEnd(t);
        return;
    }
    t->Ending = true;
    WaitForEnd(t);
    if (reader_ == t) reader_ = nullptr;
    delete t;
}

void Reception::HandOff(const uint8_t* report, int bytes) {
    if (showLines_) session_->History()->AppendR(report, bytes);
    dispatcher_.SortingDataRX(report, bytes);
}

} // namespace korvalen
