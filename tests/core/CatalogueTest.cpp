/*
 * Tests how an ini catalogue is read into variables, mode names and labelled rows, and how loading
 * it stamps the current date. Read writes bytes to a temporary file and parses them, while
 * LoadCatalogueFile also writes the Date line and reports failure through its error text, leaving
 * the caller's Catalogue as it was. ApplyCatalogue then carries row counts and positions into a
 * ControlVars. Many checks compare raw bytes, because a load may change the date and nothing else
 * in the user's file.
 */
#include "control/core/Catalogue.h"

#include "common/core/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace korvalen;

namespace {

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    Catalogue Read(const QByteArray& content) {
        const QString path = dir.filePath("Korvalen.ini");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Closed first so that the buffered bytes are on disk when ProfileFile opens the same
        // path.
        f.close();
        return ReadCatalogue(ProfileFile(path));
    }
    QTemporaryDir dir;
};

// Builds a section whose labels tell their key number: for "Alarm" and 2 it holds 1=L1 and 2=L2.
QByteArray Keys(const char* section, int n) {
    QByteArray s = QByteArray("[") + section + "]\n";
    for (int i = 1; i <= n; ++i)
        s += QByteArray::number(i) + "=L" + QByteArray::number(i) + "\n";
    return s;
}

TEST_F(CatalogueTest, RowsFollowKeyCountAndLabelsFollowKeyNumbers) {
    const Catalogue c = Read("[VarSTM]\nB=\nA=\n"
                             "[View]\n3=c\n1=a\n2=b\n"
                             "[Setting]\na=x\nb=y\n"
                             "[Coefficient]\n1=Kp\n7=Kx\n");
    EXPECT_EQ(c.variables, QStringList({"B", "A"}));
    // The keys stand as 3, 1, 2 in the file, yet label i is the value of the key named i.
    EXPECT_EQ(c.kind(ParamKind::View).labels, QStringList({"a", "b", "c"}));
    // The heights tested fit 22 per row plus 55: 3 rows give 121 and 19 rows give 473.
    EXPECT_EQ(c.kind(ParamKind::View).bandHeight(), 121);
    EXPECT_EQ(c.kind(ParamKind::Setting).labels, QStringList({"", ""}));
    // Two keys make two rows, but row 2 looks for a key named 2. Key 7 counts as a row and its Kx
    // is not used.
    EXPECT_EQ(c.kind(ParamKind::Coefficient).labels, QStringList({"Kp", ""}));
    EXPECT_EQ(c.kind(ParamKind::Alarm).rows(), 0);
    // No ModeList: two empty mode names.
    EXPECT_TRUE(c.modeName1.isEmpty());
    EXPECT_TRUE(c.modeName2.isEmpty());
    EXPECT_TRUE(c.cutSections().isEmpty());
}

// A name without '=' is no key: no row of its own, no variable number.
TEST_F(CatalogueTest, BareNamesAreNoKeys) {
    const Catalogue c = Read("[VarSTM]\r\nA=\r\nB\r\nC=\r\n"
                             "[View]\r\n1=a\r\n2=b\r\nlabel\r\n3=c\r\n");
    EXPECT_EQ(c.variables, QStringList({"A", "C"}));
    EXPECT_EQ(c.kind(ParamKind::View).keyCount, 3);
    EXPECT_EQ(c.kind(ParamKind::View).labels, QStringList({"a", "b", "c"}));
}

TEST_F(CatalogueTest, NineteenRowsFitAndFurtherKeysAreCut) {
    const Catalogue full = Read(Keys("Alarm", 19));
    EXPECT_EQ(full.kind(ParamKind::Alarm).rows(), 19);
    EXPECT_EQ(full.kind(ParamKind::Alarm).labels.back(), "L19");
    EXPECT_EQ(full.kind(ParamKind::Alarm).bandHeight(), 473);
    EXPECT_TRUE(full.cutSections().isEmpty());

    const Catalogue over = Read(Keys("View", 21) + Keys("Setting", 20) + Keys("Alarm", 3));
    EXPECT_EQ(over.kind(ParamKind::View).rows(), 19);
    // keyCount keeps the 21 of the file while rows() stops at 19; the band height and the applied
    // counts follow rows().
    EXPECT_EQ(over.kind(ParamKind::View).keyCount, 21);
    EXPECT_EQ(over.kind(ParamKind::View).bandHeight(), 473);
    EXPECT_EQ(over.cutSections(), QStringList({"View", "Setting"}));
    ControlVars v;
    ApplyCatalogue(over, v);
    EXPECT_EQ(v.ViewCount, 19);
    EXPECT_EQ(v.SettingCount, 19);
    EXPECT_EQ(v.AlarmCount, 3);
}

TEST_F(CatalogueTest, PositionsReadAsProfileIntegersDefaultingToZero) {
    // 0x10 is read as hexadecimal 16, text without a number as 0, and the absent signal key also
    // as 0; a negative position is kept as it is.
    const Catalogue c = Read("[Position]\npKo=0x10\npVi=abc\npZa=-2\npAl=7\n");
    ControlVars v;
    ApplyCatalogue(c, v);
    EXPECT_EQ(v.PosCoef, 16);
    EXPECT_EQ(v.PosView, 0);
    EXPECT_EQ(v.PosSignal, 0);
    EXPECT_EQ(v.PosSetting, -2);
    EXPECT_EQ(v.PosAlarm, 7);
}

TEST_F(CatalogueTest, LoadWritesTheDateOnceAndCreatesAMissingFile) {
    const QString path = dir.filePath("Korvalen.ini");
    Catalogue c;
    QString error;
    ASSERT_TRUE(LoadCatalogueFile(path, "14.12.2025", c, error));
    EXPECT_EQ(ReadBytes(path), "[Other]\r\nDate=14.12.2025\r\n");
    EXPECT_TRUE(c.variables.isEmpty());
    EXPECT_EQ(c.kind(ParamKind::View).rows(), 0);

    ASSERT_TRUE(LoadCatalogueFile(path, "14.12.2025", c, error));
    EXPECT_EQ(ReadBytes(path), "[Other]\r\nDate=14.12.2025\r\n");
}

// Windows-1251 files whose last byte would open a UTF-8 sequence: the Date
// write must neither change what they say nor lose its own line.
TEST_F(CatalogueTest, FileEndingInACutSequenceReadsAlikeAtEverySelection) {
    const QString path = dir.filePath("Korvalen.ini");
    auto put = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    Catalogue c;
    QString error;

    put("[ModeList]\r\n1=Work\r\n2=Mode \xDF");
    // The first pass reads the file as put, the second after the Date line was added. Byte DF is Я
    // in Windows-1251 but opens a two-byte sequence in UTF-8, so both passes must settle on the
    // same encoding.
    for (int selection = 1; selection <= 2; ++selection) {
        ASSERT_TRUE(LoadCatalogueFile(path, "14.12.2025", c, error));
        EXPECT_EQ(c.modeName2, QString::fromUtf8("Mode Я")) << selection;
    }

    put("; Profile\r\n[Other\xED");
    ASSERT_TRUE(LoadCatalogueFile(path, "14.12.2025", c, error));
    const QByteArray first = ReadBytes(path);
    // The unfinished last line is closed with CR LF before the date is added, or the new text
    // would run into it.
    EXPECT_TRUE(first.startsWith("; Profile\r\n[Other\xED\r\n"));
    EXPECT_EQ(ProfileFile(path).ReadString("Other", "Date"), "14.12.2025");
    ASSERT_TRUE(LoadCatalogueFile(path, "14.12.2025", c, error));
    EXPECT_EQ(ReadBytes(path), first);
}

TEST_F(CatalogueTest, UnwritableCatalogueLeavesThePreviousLoad) {
    Catalogue c;
    c.variables = QStringList({"kept"});
    QString error;
    // A regular file stands where the path needs a folder, so the write fails with ENOTDIR even
    // for root, whom permission bits would not stop.
    const QString path = dir.filePath("file/Korvalen.ini");
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(LoadCatalogueFile(path, "14.12.2025", c, error));
    EXPECT_EQ(error, "Unable to write to " + path + ": " + SystemErrorText(ENOTDIR));
    EXPECT_EQ(c.variables, QStringList({"kept"}));
}

// What is no catalogue is refused before it is read whole, said so, and never
// written: a pipe would block the start, /dev/zero fill the memory, a huge
// file stall every selection, random bytes pass for an empty catalogue.
TEST_F(CatalogueTest, WhatIsNoCatalogueIsRefusedAndLeftAlone) {
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString zero = dir.filePath("zero.ini");
    // The path itself is a symbolic link, so the check has to look at what it leads to.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString huge = dir.filePath("huge.ini");
    QByteArray hugeText = "[Other]\r\nDate=01.01.2020\r\n";
    // Stops at the first line past MaxBytes. The text is otherwise a valid catalogue with an old
    // date, so size alone is the ground for refusal, and a date write would show.
    while (hugeText.size() <= ProfileFile::MaxBytes)
        hugeText += "; padding padding padding padding padding padding\r\n";
    const QString random = dir.filePath("random.ini");
    QByteArray randomBytes(4096, '\0');
    QRandomGenerator gen(20261214);
    for (char& c : randomBytes)
        c = char(gen.bounded(256));
    // Only the two regular files are filled here; opening the pipe for writing would wait for a
    // reader.
    for (const auto& [path, bytes] : {std::pair{huge, hugeText}, std::pair{random, randomBytes}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    const struct {
        QString path;
        const char* why;
    } cases[] = {
        {fifo, "не обычный файл"},
        {zero, "не обычный файл"},
        {huge, "больше 1 МБ"},
        {random, "не текстовый файл"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Catalogue kept;
        kept.variables = QStringList({"kept"});
        QString error;
        EXPECT_FALSE(LoadCatalogueFile(c.path, "14.12.2025", kept, error));
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.why))) << error.toStdString();
        EXPECT_EQ(kept.variables, QStringList({"kept"}));
    }
    EXPECT_EQ(ReadBytes(huge), hugeText);
    EXPECT_EQ(ReadBytes(random), randomBytes);
    // A save that replaces the path with a new file would have turned the link into a regular
    // file.
    EXPECT_TRUE(QFileInfo(zero).isSymLink());
}

// A selection that finds today's date in the file writes nothing: a large
// catalogue is not rewritten, and not even replaced by the same bytes.
TEST_F(CatalogueTest, SameDateLeavesTheFileItself) {
    const QString path = dir.filePath("Korvalen.ini");
    QByteArray text = "[VarSTM]\r\n";
    // 512 KB stays under the size limit, so the file is accepted; at about 16 bytes a line it
    // holds over 30000 names.
    for (int i = 0; text.size() < 512 * 1024; ++i)
        text += "Variable" + QByteArray::number(i) + "=\r\n";
    text += "[Other]\r\nDate=14.12.2025\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    Catalogue c;
    QString error;
    ASSERT_TRUE(LoadCatalogueFile(path, "14.12.2025", c, error)) << error.toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // Equal bytes would not reveal a save through a temporary file and a rename; a new inode
    // number does.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(path), text);
    EXPECT_GT(c.variables.size(), 20000);
}

// A date in digits the catalogue's encoding has no code for is written in
// ASCII digits; no other byte of the file changes.
TEST_F(CatalogueTest, DateIsWrittenInAFormTheFileHolds) {
    const QByteArray cp1251 = ReadBytes(QStringLiteral(KORVALEN_FIXTURES "/profile_cp1251.ini"));
    const QByteArray utf8 = "[View]\n1=\xD0\xA2\n[Other]\nDate=\n";
    // Each row gives the date as passed in and the bytes expected. In Windows-1251 г has the code
    // E3 and is kept; Persian, Arabic and Bengali digits become ASCII, direction marks vanish, and
    // 年, 月 and 日 each become a full stop. The UTF-8 file takes its date unchanged.
    const struct {
        const char *name, *date;
        const QByteArray& file;
        QByteArray written;
    } cases[] = {
        {"Cyrillic", "14.12.2025 г.", cp1251, "14.12.2025 \xE3."},
        {"Persian", "۱۴۰۴/۹/۲۳", cp1251, "1404/9/23"},
        {"ArabicWithDirectionMarks", "١٤\u200F/١٢\u200F/٢٠٢٥", cp1251, "14/12/2025"},
        {"Bengali", "১৪/১২/২৫", cp1251, "14/12/25"},
        {"OtherSigns", "2025年12月14日", cp1251, "2025.12.14."},
        {"Utf8FileHoldsAny", "۱۴۰۴/۹/۲۳", utf8, "۱۴۰۴/۹/۲۳"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath("Korvalen.ini");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        Catalogue loaded;
        QString error;
        ASSERT_TRUE(LoadCatalogueFile(path, QString::fromUtf8(c.date), loaded, error)) << c.name;
        // The expected file is the original with only the empty Date line filled. The pattern ends
        // in a bare LF, so both source files need that line ending.
        EXPECT_EQ(ReadBytes(path),
                  QByteArray(c.file).replace("Date=\n", "Date=" + c.written + "\n"))
            << c.name;
        EXPECT_EQ(loaded.kind(ParamKind::View).rows(), c.file == utf8 ? 1 : 2) << c.name;
    }
}

// The catalogue shipped beside the program, matching the simulated device.
TEST_F(CatalogueTest, PackagedCatalogue) {
    const QString packaged = QStringLiteral(KORVALEN_FIXTURES "/../../packaging/Korvalen.ini");
    const QByteArray bytes = ReadBytes(packaged);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(IsValidUtf8(bytes)); // Windows-1251, as Windows tools keep it
    // Equal counts mean that each LF has a CR before it.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));

    const Catalogue c = ReadCatalogue(ProfileFile(packaged));
    EXPECT_EQ(c.variables.join(','), QString::fromUtf8("Синус,Треугольник,Меандр,Пила,Шум,Дрейф,"
                                                       "Синус+Шум,Треугольник+Меандр"));
    EXPECT_EQ(c.modeName1, QString::fromUtf8("Рабочий"));
    EXPECT_EQ(c.modeName2, QString::fromUtf8("Наладочный"));
    EXPECT_EQ(c.kind(ParamKind::View).labels.join(','),
              QString::fromUtf8("Температура,Давление,Расход,Напряжение"));
    EXPECT_EQ(c.kind(ParamKind::Setting).labels.join(','),
              QString::fromUtf8("Уставка T,Уставка P,Время цикла"));

    ControlVars v;
    ApplyCatalogue(c, v);
    EXPECT_EQ((std::array{v.ViewCount, v.SignalCount, v.AlarmCount, v.CoefCount, v.SettingCount}),
              (std::array{4, 4, 3, 3, 3}));
    EXPECT_EQ((std::array{v.PosView, v.PosSignal, v.PosAlarm, v.PosCoef, v.PosSetting}),
              (std::array{1, 9, 11, 13, 25}));
    // Every entry lies in the 63 data bytes and no two kinds share a byte.
    const int ends[] = {v.PosView + 2 * v.ViewCount, v.PosSignal + (v.SignalCount + 1) / 2,
                        v.PosAlarm + (v.AlarmCount + 1) / 2, v.PosCoef + 4 * v.CoefCount,
                        v.PosSetting + 2 * v.SettingCount};
    EXPECT_EQ(ends[0], v.PosSignal);
    EXPECT_EQ(ends[1], v.PosAlarm);
    EXPECT_EQ(ends[2], v.PosCoef);
    EXPECT_EQ(ends[3], v.PosSetting);
    EXPECT_LE(ends[4], 63);

    // A load rewrites only the date.
    const QString copy = dir.filePath("Korvalen.ini");
    // Loading writes to its file, so it works on a copy and the packaged catalogue stays as
    // shipped.
    ASSERT_TRUE(QFile::copy(packaged, copy));
    Catalogue loaded;
    QString error;
    ASSERT_TRUE(LoadCatalogueFile(copy, "14.12.2025", loaded, error));
    EXPECT_EQ(ReadBytes(copy), QByteArray(bytes).replace("Date=\r\n", "Date=14.12.2025\r\n"));
    EXPECT_EQ(loaded.variables, c.variables);
}

} // namespace

namespace {

TEST_F(CatalogueTest, ModeListIsSortedAndItsItemsMapToModes) {
    // The device's own names: "Наладочный" sorts first and is mode 2.
    Catalogue c = Read("[ModeList]\n1=Рабочий\n2=Наладочный\n");
    EXPECT_EQ(ModeListItems(c), QStringList({"Наладочный", "Рабочий"}));
    // The mode follows from the item's place alone: place 0 gives 2, place 1 gives 1, and an index
    // outside the two gives 0.
    EXPECT_EQ(ModeForListItem(0), 2);
    EXPECT_EQ(ModeForListItem(1), 1);
    EXPECT_EQ(ModeForListItem(-1), 0);
    EXPECT_EQ(ModeForListItem(2), 0);
    // Names in the other order keep their sorted places; a missing list
    // gives two empty items.
    c = Read("[ModeList]\n1=Alpha\n2=Beta\n");
    EXPECT_EQ(ModeListItems(c), QStringList({"Alpha", "Beta"}));
    // Missing names read as empty strings, so the list still has two items.
    EXPECT_EQ(ModeListItems(Read("")), QStringList({"", ""}));
}

} // namespace
