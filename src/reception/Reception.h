#pragma once
// Reception without a screen: the reader thread, and for each report it
// receives, the R-line (while asked for) and the dispatch by report ID. The
// window's reception part and the command-line tool both drive it.

#include "device/backend/HidController.h"
#include "reception/Dispatcher.h"

#include <QObject>
#include <atomic>

namespace korvalen {

class Session;
class TDevThread;

class Reception : public QObject {
    Q_OBJECT
public:
    explicit Reception(Session* session, QObject* parent = nullptr);
    ~Reception() override;

    Dispatcher& Receivers() { return dispatcher_; }
    Session* session() const { return session_; }

    // R-lines for received reports ("Показывать принятые данные").
    void SetShowLines(bool on);
    bool ShowLines() const { return showLines_; }

    // Starts a reader on dev; a reader left from before is ended first.
    void Start(HidDevicePtr dev);
    // Ends and frees the reader, if there is one, serving the reports it
    // hands over meanwhile.
    void EndReader();
    TDevThread* ReadThread() const { return reader_; }

    // What the reader does for one received report, on the main thread.
    void HandOff(const uint8_t* report, int bytes);

private:
    Session* session_;
    Dispatcher dispatcher_;
    TDevThread* reader_ = nullptr;
    bool showLines_ = false;
};

} // namespace korvalen
