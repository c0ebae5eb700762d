#pragma once
// Recording formats, each a Recorder registered by name: korvalen-cli's
// record picks one by --format, and a new format is one more class and one
// more line in the registry, not another branch in a command. A recorder
// takes the session's sample packs, so it never decodes a report itself.

#include "acquisition/core/SamplePack.h"
#include "acquisition/core/SampleStore.h"
#include "acquisition/core/SeriesFile.h"
#include "common/core/ReportTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace korvalen {

// What a recording is told before it starts.
struct RecordingSetup {
    QString path;
    SeriesTitles titles;
    bool byteLayout = false;
    // The store, for a format written from it at the end; its rows are the
    // ones the packs say it kept.
    const SampleStore* store = nullptr;
};

class Recorder {
public:
    virtual ~Recorder() = default;

    // Gets ready for the target without replacing it; false, with Error()
    // set, when the target cannot be written.
    virtual bool Open(const RecordingSetup& setup) = 0;
    // Takes at most maxRows rows of the pack (and the losses before it,
    // when any row is taken); returns the rows taken.
    virtual int Take(const SamplePack& pack, int maxRows) = 0;
    // What has been taken goes towards the disk; a no-op for a format that
    // is written at the end.
    virtual void Flush() {}
    // The target gets its content; false when it could not, the target
    // then as it was.
    virtual bool Close() = 0;
    // Nothing was recorded: the target stays as it was.
    virtual void Discard() = 0;

    virtual uint64_t Rows() const = 0;
    // The most rows the format holds; 0 for no cap.
    virtual uint64_t Capacity() const = 0;
    // True when the rows themselves say where reports were lost; otherwise
    // the caller lists the gaps.
    virtual bool MarksGaps() const = 0;
    // errno of the first failure, 0 while all went well.
    virtual int Error() const = 0;
    // Why the last Open or Close failed, in English, when errno says too
    // little (a format rule); empty otherwise.
    virtual QString Problem() const { return {}; }
    // True when the rows grow in FILE.part, which keeps them when Close
    // fails (and which an earlier run's leftover stops Open).
    virtual bool GrowsPart() const { return false; }
};

using RecorderMaker = std::function<std::unique_ptr<Recorder>()>;

// "series" and "csv" are there from the start; a later registration of a
// name replaces the earlier one.
void RegisterRecorder(const QString& name, RecorderMaker make);
// Null for a name nobody registered.
std::unique_ptr<Recorder> MakeRecorder(const QString& name);
// The names in the order they were first registered.
QStringList RecorderNames();

} // namespace korvalen
