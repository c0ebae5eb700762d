#include "session/Recorders.h"

#include "acquisition/core/CsvFile.h"
#include "common/core/SafeFile.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <map>
#include <vector>

namespace korvalen {

namespace {

// The program's CSV format, growing in FILE.part as the packs come, without
// the store's cap. Its time column counts from the report of the first row,
// as the chart's export counts from the store's first frame.
class CsvRecorder : public Recorder {
public:
    bool Open(const RecordingSetup& setup) override { return file_.Open(setup.path, setup.titles); }
    int Take(const SamplePack& pack, int maxRows) override {
        if (maxRows <= 0) return 0;
        if (!origin_) origin_ = pack.time;
        file_.SetFrameTime(pack.time - *origin_);
        file_.AddLost(pack.lostBefore);
        return file_.AppendRows(pack, maxRows);
    }
    void Flush() override { file_.Flush(); }
    bool Close() override { return file_.Close(); }
    void Discard() override { file_.Discard(); }
    uint64_t Rows() const override { return file_.Rows(); }
    uint64_t Capacity() const override { return 0; }
    bool MarksGaps() const override { return true; }
    int Error() const override { return file_.Error(); }
    bool GrowsPart() const override { return true; }

private:
    CsvSampleFile file_;
    std::optional<ReportTime> origin_;
};

// The window's series file, written whole at the end from the rows the
// store kept; it holds at most the store's StoreLimit samples and has no
// place for times or gaps.
class SeriesRecorder : public Recorder {
public:
    bool Open(const RecordingSetup& setup) override {
        setup_ = setup;
        // The target itself is replaced only at the end; what would stop
        // that is found out now all the same.
        error_ = SafeFile::Obstacle(setup.path);
        return error_ == 0 && setup.store;
    }
    int Take(const SamplePack& pack, int maxRows) override {
        // The store keeps its rows from its write position on: they are
        // the recording's while they follow on from the rows before.
        const int n = std::min(maxRows, pack.stored);
        if (n <= 0 || pack.storeIndex != rows_) return 0;
        rows_ += uint32_t(n);
        return n;
    }
    bool Close() override {
        const SeriesStatus st = WriteSeriesFile(
            setup_.path, SeriesDateTimeText(QLocale::system(), QDateTime::currentDateTime()),
            setup_.titles, setup_.byteLayout, *setup_.store, rows_);
        error_ = st.error == SeriesError::IoError ? st.code : 0;
        // The tool speaks English; the window's Russian reason is not for it.
        problem_ = st.ok() || st.error == SeriesError::IoError ? QString() : st.message();
        return st.ok();
    }
    void Discard() override {}
    uint64_t Rows() const override { return rows_; }
    uint64_t Capacity() const override { return StoreLimit; }
    bool MarksGaps() const override { return false; }
    int Error() const override { return error_; }
    QString Problem() const override { return problem_; }

private:
    RecordingSetup setup_;
    uint32_t rows_ = 0;
    int error_ = 0;
    QString problem_;
};

struct Registry {
    std::vector<std::pair<QString, RecorderMaker>> makers;
    Registry() {
        makers.emplace_back(QStringLiteral("series"),
                            [] { return std::make_unique<SeriesRecorder>(); });
        makers.emplace_back(QStringLiteral("csv"), [] { return std::make_unique<CsvRecorder>(); });
    }
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

} // namespace

void RegisterRecorder(const QString& name, RecorderMaker make) {
    auto& makers = TheRegistry().makers;
    for (auto& [n, m] : makers)
        if (n == name) {
            m = std::move(make);
            return;
        }
    makers.emplace_back(name, std::move(make));
}

std::unique_ptr<Recorder> MakeRecorder(const QString& name) {
    for (const auto& [n, m] : TheRegistry().makers)
        if (n == name) return m();
    return nullptr;
}

QStringList RecorderNames() {
    QStringList names;
    for (const auto& entry : TheRegistry().makers)
        names << entry.first;
    return names;
}

} // namespace korvalen
