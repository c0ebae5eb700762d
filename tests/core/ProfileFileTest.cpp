/*
 * Drives ProfileFile through real INI files in a temporary folder and compares the bytes left on
 * disk, so a write that disturbs a neighbouring line, a line end or the encoding shows up. The
 * usual path is to put known bytes in place, open a ProfileFile on them, write one value and
 * compare the whole file with the expected bytes. Where the writing object could answer from its
 * own state, a second ProfileFile on the same path does the reading. Permission failures run in a
 * forked child without root's rights, which reports back through a pipe.
 */
#include "control/core/ProfileFile.h"

#include "common/core/SafeFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvalen;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a comparison proves
// something only when the expected bytes are not empty.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that; a failed open leaves only this helper, and the
// calling test runs on. The QFile destructor closes the file, so the bytes are out before the
// caller opens the path again.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Cp1251(const char* utf8) {
    return EncodeText(QString::fromUtf8(utf8), TextEncoding::Cp1251);
}

// GoogleTest builds a new object for each test, so each one starts with its own empty folder,
// which QTemporaryDir removes afterwards.
class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // A writable copy of a fixture.
    QString Copy(const char* fixture) {
        const QString path = dir.filePath(QString::fromLatin1(fixture));
        WriteBytes(path, ReadBytes(QStringLiteral(KORVALEN_FIXTURES "/") + fixture));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ProfileFileTest, NamesMatchRegardlessOfCaseAndKeysKeepFileOrder) {
    // The fixture is opened in place because this test only reads; tests that write to a fixture
    // work on a Copy.
    ProfileFile ini(QStringLiteral(KORVALEN_FIXTURES "/profile_crlf.ini"));
    EXPECT_EQ(ini.ReadSection("varstm"), QStringList({"B", "A"}));
    EXPECT_EQ(ini.ReadString("POSITION", "PVI"), "1");
    // Enclosing quotes go, the blanks inside them stay.
    EXPECT_EQ(ini.ReadString("Position", "quoted"), "  spaced  ");
    // The default comes back for a missing key in a known section and for a key asked of an
    // unknown section alike.
    EXPECT_EQ(ini.ReadString("Position", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("NoSuchSection", "pVi", "dflt"), "dflt");
    // A key before the first section header belongs to no section.
    EXPECT_FALSE(ini.ValueExists("", "stray"));
    // A name without '=' is no key.
    EXPECT_FALSE(ini.ValueExists("VarSTM", "C"));
    EXPECT_EQ(ini.ReadString("VarSTM", "C", "dflt"), "dflt");
}

TEST_F(ProfileFileTest, LinesWithoutEqualsAreNoKeys) {
    const QString path = dir.filePath("bare.ini");
    // Section s mixes empty values, a bare name and a line with nothing before '='; section t
    // holds a bare name only. An empty value still makes a key, an empty name does not.
    WriteBytes(path, "[s]\r\nname1=\r\nname2=\r\nname3\r\nname4=\r\n=orphan\r\n[t]\r\nx\r\n");
    ProfileFile ini(path);
    EXPECT_EQ(ini.ReadSection("s"), QStringList({"name1", "name2", "name4"}));
    EXPECT_TRUE(ini.SectionExists("t"));
    EXPECT_TRUE(ini.ReadSection("t").isEmpty());
    // Writing the bare name adds it as a key after the last key; the bare
    // line stays as it was.
    ASSERT_TRUE(ini.WriteString("s", "name3", "v"));
    // Section t has no key to go after, so the new line lands directly under the header, ahead of
    // the bare x.
    ASSERT_TRUE(ini.WriteString("t", "x", "w"));
    EXPECT_EQ(ReadBytes(path),
              "[s]\r\nname1=\r\nname2=\r\nname3\r\nname4=\r\nname3=v\r\n=orphan\r\n"
              "[t]\r\nx=w\r\nx\r\n");
}

TEST_F(ProfileFileTest, ReadsIntegersWithDefaultForInvalidOrMissing) {
    ProfileFile ini(QStringLiteral(KORVALEN_FIXTURES "/profile_crlf.ini"));
    // 77 is the default passed below, so an expected 77 means that the value was rejected or the
    // key is absent.
    const struct {
        const char* key;
        int32_t expected;
    } cases[] = {
        {"pVi", 1},     {"pSi", 16}, {"pAl", 31},
        {"pKo", -2},    {"pZa", 77}, {"pNegHex", 77}, // hexadecimal is only the unsigned 0x form
        {"absent", 77},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadInteger("position", c.key, 77), c.expected) << c.key;
}

TEST(ParseProfileInteger, AcceptsDecimalAndPrefixedHexOnly) {
    // Decimal text is held to the signed 32-bit range, hexadecimal to 32 bits of pattern:
    // 2147483648 is refused, while 0xFFFFFFFF gives -1. Leading zeros do not count against the
    // width, so the nine digits of 0x000000010 still give 16.
    const struct {
        const char* text;
        std::optional<int32_t> expected;
    } cases[] = {
        {" 12 ", 12},
        {"+5", 5},
        {"-0", 0},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"0x7fffffff", INT32_MAX},
        {"0xFFFFFFFF", -1}, // a 32-bit pattern
        {"0x000000010", 16},
        {"0x100000000", std::nullopt},
        {"0x", std::nullopt},
        {"0xg", std::nullopt},
        {"-0x10", std::nullopt},
        {"$10", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseProfileInteger(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST_F(ProfileFileTest, WriteChangesOnlyTheValueOfItsLine) {
    const struct {
        const char *section, *key, *value, *oldLine, *newLine;
    } cases[] = {
        {"other", "DATE", "14.12.2025", "Date=01.01.2000", "Date=14.12.2025"},
        {"Position", "pvi", "7", "pVi = 1", "pVi = 7"},
    };
    for (const auto& c : cases) {
        // Copy truncates and refills the same path, so the write of one round cannot leak into the
        // next.
        const QString path = Copy("profile_crlf.ini");
        QByteArray expected = ReadBytes(path);
        // The CR LF in the search text pins the end of the line; without it "pVi = 1" would also
        // match a line such as "pVi = 12".
        const qsizetype at = expected.indexOf(QByteArray(c.oldLine) + "\r\n");
        ASSERT_GE(at, 0) << c.oldLine;
        // Only the old text is swapped, so the expected line keeps its terminator, the file's own
        // spelling of the key and the blanks around '=', whatever case the caller used.
        expected.replace(at, qstrlen(c.oldLine), c.newLine);

        ProfileFile ini(path);
        ASSERT_TRUE(ini.WriteString(c.section, c.key, c.value)) << c.key;
        EXPECT_EQ(ReadBytes(path), expected) << c.key;
        EXPECT_EQ(ini.ReadString(c.section, c.key), c.value);
        EXPECT_TRUE(ini.ErrorString().isEmpty());
    }
}

TEST_F(ProfileFileTest, MissingKeyGoesAfterTheLastKeyOfItsSection) {
    const QString path = Copy("profile_crlf.ini");
    QByteArray expected = ReadBytes(path);
    const QByteArray last = "Quoted = \"  spaced  \"\r\n";
    // The new line is expected as the caller spelled the key and without blanks around '=',
    // although the line before it has them.
    expected.insert(expected.indexOf(last) + last.size(), "pNew=5\r\n");

    ProfileFile ini(path);
    ASSERT_TRUE(ini.WriteString("POSITION", "pNew", "5"));
    EXPECT_EQ(ReadBytes(path), expected);
    // A new object has to parse the file again, so this reads what reached the disk; the lookup
    // also differs in case from the key written.
    EXPECT_EQ(ProfileFile(path).ReadInteger("Position", "pnew", 0), 5);
}

TEST_F(ProfileFileTest, MissingSectionGoesToTheEnd) {
    const QString path = Copy("profile_crlf.ini");
    // Right after the last line: no blank line of our own in front.
    const QByteArray expected = ReadBytes(path) + "[Extra]\r\nk=v\r\n";
    ProfileFile ini(path);
    ASSERT_TRUE(ini.WriteString("Extra", "k", "v"));
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ProfileFileTest, MissingFileIsCreatedByTheFirstWrite) {
    const QString path = dir.filePath("new.ini");
    ProfileFile ini(path);
    EXPECT_TRUE(ini.ReadSection("Other").isEmpty());
    ASSERT_TRUE(ini.WriteString("Other", "Date", "01.02.2024"));
    // The second write must find the key added by the first through the same object and replace
    // its value; otherwise Date would appear twice.
    ASSERT_TRUE(ini.WriteString("Other", "Date", "02.02.2024"));
    EXPECT_EQ(ReadBytes(path), "[Other]\r\nDate=02.02.2024\r\n");
}

TEST_F(ProfileFileTest, OddShapes) {
    const QString path = dir.filePath("odd.ini");
    // No terminator on the last line; LF line ends; a section named twice.
    WriteBytes(path, "[A]\nk=1\n[B]\nx=0\n[a]\nj=2");
    ProfileFile ini(path);
    // [A] and [a] count as one section, and their keys are listed in file order across both
    // blocks.
    EXPECT_EQ(ini.ReadSection("A"), QStringList({"k", "j"}));
    // The key goes into the last block of that name, after j=2, which first needs the line end it
    // lacked. The section C then follows the same LF style.
    ASSERT_TRUE(ini.WriteString("a", "n", "3"));
    ASSERT_TRUE(ini.WriteString("C", "m", "4"));
    EXPECT_EQ(ReadBytes(path), "[A]\nk=1\n[B]\nx=0\n[a]\nj=2\nn=3\n[C]\nm=4\n");
}

// CR LF, LF and a lone CR all end a line; new lines take the file's own end.
TEST_F(ProfileFileTest, LineEndsOfEveryKindAndNewLinesLikeTheFile) {
    // The first line end in the file decides for new lines: in MixedTakesTheFirst it is CR LF, so
    // Date=D gets CR LF although the header above it ends in LF. A key put after an unterminated
    // header leaves the file unterminated, whereas a new section after an unterminated line is
    // written with its own end.
    const struct {
        const char* name;
        QByteArray before, after;
    } cases[] = {
        {"CrOnly", "[View]\r1=a\r2=b\r[Other]\rDate=x\r", "[View]\r1=a\r2=b\r[Other]\rDate=D\r"},
        {"CrOnlyNewKey", "[View]\r1=a\r2=b\r[Other]\r; c\r",
         "[View]\r1=a\r2=b\r[Other]\rDate=D\r; c\r"},
        {"CrOnlyNewSection", "[View]\r1=a\r2=b\r", "[View]\r1=a\r2=b\r[Other]\rDate=D\r"},
        {"CrOnlyNoLastEnd", "[View]\r1=a\r2=b", "[View]\r1=a\r2=b\r[Other]\rDate=D\r"},
        {"LoneCrInsideLf", "[View]\n1=a\r2=b\n", "[View]\n1=a\r2=b\n[Other]\nDate=D\n"},
        {"MixedTakesTheFirst", "[View]\r\n1=a\n2=b\r[Other]\n",
         "[View]\r\n1=a\n2=b\r[Other]\nDate=D\r\n"},
        {"SectionWithoutLastEnd", "[View]\r1=a\r2=b\r[Other]", "[View]\r1=a\r2=b\r[Other]\rDate=D"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteBytes(path, c.before);
        ProfileFile ini(path);
        EXPECT_EQ(ini.ReadSection("View"), QStringList({"1", "2"})) << c.name;
        EXPECT_EQ(ini.ReadString("View", "2"), "b") << c.name;
        ASSERT_TRUE(ini.WriteString("Other", "Date", "D")) << c.name;
        EXPECT_EQ(ReadBytes(path), c.after) << c.name;
        // Reading again with a new object shows that the write did not fuse the lines split by a
        // lone CR.
        EXPECT_EQ(ProfileFile(path).ReadSection("View"), QStringList({"1", "2"})) << c.name;
    }
}

TEST_F(ProfileFileTest, Cp1251FileIsDecodedAndStaysCp1251) {
    const QString path = Copy("profile_cp1251.ini");
    ProfileFile ini(path);
    // The encoding is asked for before any value is read, so it must be known once the object is
    // constructed.
    EXPECT_EQ(ini.FileEncoding(), ProfileFile::Encoding::Cp1251);
    EXPECT_EQ(ini.ReadString("View", "2"), QString::fromUtf8("Давление"));
    // Case folding of Cyrillic names.
    EXPECT_EQ(ini.ReadString(QString::fromUtf8("ПАРАМЕТРЫ"), QString::fromUtf8("ключ")),
              QString::fromUtf8("Значение"));

    // Taken before the write, since the same path is changed below. If "Date=" were not an empty
    // value ending in LF, the replacement would do nothing and the comparison would fail.
    QByteArray expected = ReadBytes(path);
    expected.replace("Date=\n", "Date=" + Cp1251("Вторник") + "\n");
    ASSERT_TRUE(ini.WriteString("Other", "Date", QString::fromUtf8("Вторник")));
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ProfileFileTest, Cp1251FileKeepsItsEncodingAndEveryOtherByte) {
    const QString path = Copy("profile_cp1251.ini");
    QByteArray expected = ReadBytes(path);
    ProfileFile ini(path);
    // Holds answers for the encoding of this file: Cyrillic and ASCII digits fit Windows-1251, the
    // Chinese character and the Persian digits do not. WriteString still succeeds for such text,
    // so a caller who cares about the loss has to ask first.
    EXPECT_TRUE(ini.Holds(QString::fromUtf8("Пн 14.12.2025")));
    EXPECT_FALSE(ini.Holds(QString::fromUtf8("中")));
    EXPECT_FALSE(ini.Holds(QString::fromUtf8("۱۴۰۴/۹/۲۳")));
    // What the file cannot hold is not forced on it: the value takes '?',
    // and the file stays Windows-1251 from its first byte to its last.
    ASSERT_TRUE(ini.WriteString("Other", "Date", QString::fromUtf8("中1")));
    expected.replace("Date=\n", "Date=?1\n");
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(ProfileFile(path).ReadString("View", "1"), QString::fromUtf8("Температура"));
}

TEST_F(ProfileFileTest, EncodingOfNewTextFollowsTheFile) {
    const QString cyr = QString::fromUtf8("Пн");
    // UTF-8 file (with a byte order mark) stays UTF-8.
    const QString utf8Path = dir.filePath("utf8.ini");
    // The '[' is no hexadecimal digit, so it ends the last escape. Finding View below also shows
    // that the three mark bytes are not taken as part of the first header.
    WriteBytes(utf8Path, "\xEF\xBB\xBF[View]\r\n1=" + cyr.toUtf8() + "\r\n");
    ProfileFile utf8(utf8Path);
    EXPECT_EQ(utf8.ReadString("View", "1"), cyr);
    ASSERT_TRUE(utf8.WriteString("View", "2", cyr));
    EXPECT_EQ(ReadBytes(utf8Path),
              "\xEF\xBB\xBF[View]\r\n1=" + cyr.toUtf8() + "\r\n2=" + cyr.toUtf8() + "\r\n");

    // A new (or plain ASCII) file takes Windows-1251 when the text fits...
    const QString newPath = dir.filePath("new.ini");
    // In Windows-1251 this text is CF ED. CF would open a two-byte UTF-8 sequence, but ED cannot
    // continue one, so the file cannot be mistaken for UTF-8 when read again.
    ASSERT_TRUE(ProfileFile(newPath).WriteString("Other", "Date", cyr));
    EXPECT_EQ(ReadBytes(newPath), "[Other]\r\nDate=" + Cp1251("Пн") + "\r\n");
    EXPECT_EQ(ProfileFile(newPath).ReadString("Other", "Date"), cyr);

    // ...and UTF-8 when it does not.
    const QString widePath = dir.filePath("wide.ini");
    // One character outside Windows-1251 turns the whole new file to UTF-8, and the expected bytes
    // start at '[', without a byte order mark.
    ASSERT_TRUE(ProfileFile(widePath).WriteString("Other", "Date", QString::fromUtf8("Пн中")));
    EXPECT_EQ(ReadBytes(widePath), QByteArray("[Other]\r\nDate=Пн中\r\n"));
}

TEST_F(ProfileFileTest, WrittenTextReadsBackAsWritten) {
    // As UTF-8, C5 B8 joins the bits 00101 and 111000 into 0x178, the letter "Ÿ", so these two
    // bytes alone cannot tell which encoding was meant.
    const QString ye = QString::fromUtf8("Её"); // C5 B8 in Windows-1251: valid UTF-8
    // A plain ASCII file takes the text in UTF-8.
    const QString ascii = dir.filePath("ascii.ini");
    WriteBytes(ascii, "[Other]\r\nDate=\r\n");
    ASSERT_TRUE(ProfileFile(ascii).WriteString("Other", "Date", ye));
    EXPECT_EQ(ProfileFile(ascii).ReadString("Other", "Date"), ye);

    // A Windows-1251 file whose only invalid UTF-8 was the value replaced
    // would turn into valid UTF-8 and read "Ÿ": it becomes UTF-8 as a whole.
    const QString cp = dir.filePath("cp.ini");
    // E0 followed by CR is no valid UTF-8, and it alone marks this file as Windows-1251. Once the
    // date replaces it, only the ambiguous C5 B8 is left.
    WriteBytes(cp, "[A]\r\n1=" + Cp1251("Её") + "\r\n[Other]\r\nDate=\xE0\r\n");
    ASSERT_TRUE(ProfileFile(cp).WriteString("Other", "Date", "14.12.2025"));
    EXPECT_EQ(ProfileFile(cp).ReadString("A", "1"), ye);
    EXPECT_EQ(ReadBytes(cp), "[A]\r\n1=" + ye.toUtf8() + "\r\n[Other]\r\nDate=14.12.2025\r\n");
}

TEST_F(ProfileFileTest, UnwritablePlaceFailsWithThePath) {
    // Root ignores permission bits, so this case must work without them.
    const QString blocker = dir.filePath("plain");
    // A plain file stands where the path needs a folder, so the system answers ENOTDIR to root as
    // well.
    WriteBytes(blocker, "x");
    const QString path = blocker + "/Korvalen.ini";
    ProfileFile ini(path);
    EXPECT_FALSE(ini.WriteString("Other", "Date", "01.01.2024"));
    EXPECT_EQ(ini.ErrorString(), "Unable to write to " + QDir::toNativeSeparators(path) + ": " +
                                     SystemErrorText(ENOTDIR));
    EXPECT_EQ(ReadBytes(blocker), "x");

    // A directory in the file's place is neither read nor replaced.
    const QString dirPath = dir.filePath("sub.ini");
    ASSERT_TRUE(QDir().mkdir(dirPath));
    EXPECT_FALSE(ProfileFile(dirPath).WriteString("Other", "Date", "x"));
    EXPECT_TRUE(QFileInfo(dirPath).isDir());
}

// Runs `body` in a child process without root's privileges (root writes
// whatever the permission bits say, and the tests run as root in CI), after
// handing `tree` to the unprivileged user. The child's report comes back:
// empty when every check held.
std::string AsUnprivileged(const QString& tree, const std::function<std::string()>& body) {
    constexpr uid_t Nobody = 65534;
    const bool root = geteuid() == 0;
    if (root) {
        // The iterator below yields only what lies inside the folder, so the folder itself is
        // handed over first. The child must own both to change their modes.
        if (chown(QFile::encodeName(tree).constData(), Nobody, Nobody) != 0)
            return "cannot hand the folder over";
        QDirIterator it(tree, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        // lchown changes a symbolic link itself and not the file it points to, so nothing outside
        // the tree changes hands.
        while (it.hasNext())
            if (lchown(QFile::encodeName(it.next()).constData(), Nobody, Nobody) != 0)
                return "cannot hand a file over";
    }
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(out[0]);
        std::string report;
        // The order matters: supplementary groups and the group ID must go while the process is
        // still root, because after setuid it may no longer change them.
        if (root && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0))
            report = "cannot give up root";
        else if (geteuid() == 0)
            report = "still root";
        else
            report = body();
        const ssize_t written = write(out[1], report.data(), report.size());
        // _exit keeps the child from running on into the remaining tests and from flushing stdio
        // buffers inherited from the parent. A short write becomes exit code 1.
        _exit(written == ssize_t(report.size()) ? 0 : 1);
    }
    // The parent has to close its own write end, or the read loop would never see the end of the
    // data.
    close(out[1]);
    std::string report;
    char buf[256];
    // The pipe is drained before waitpid, so a report larger than the pipe's buffer cannot leave
    // child and parent waiting for each other.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        report.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that crashed may have sent nothing, and an empty report means success, so its exit
    // status is checked as well.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "the child did not end well";
    return report;
}

TEST_F(ProfileFileTest, ReadOnlyFileOrDirectoryFailsAndKeepsTheFile) {
    const QString path = Copy("profile_crlf.ini");
    const QByteArray before = ReadBytes(path);
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(dir.path());

    // Expectations that failed in the child would be recorded only in its copy of the memory, so
    // the body gathers texts instead and goes on after a failed check.
    const std::string report = AsUnprivileged(dir.path(), [&] {
        std::string failed;
        const auto check = [&failed](bool ok, const char* what) {
            if (!ok) failed += std::string(what) + "\n";
        };
        // The folder stays writable here, so its permissions alone would allow replacing the file
        // by a rename; the write has to fail because of the file's own mode.
        check(chmod(file.constData(), 0444) == 0, "chmod 0444");
        ProfileFile roFile(path);
        check(!roFile.WriteString("Other", "Date", "x"), "a read-only file was written");
        check(roFile.ErrorString() == "Unable to write to " + QDir::toNativeSeparators(path) +
                                          ": " + SystemErrorText(EACCES),
              "the message names the read-only file and why");
        check(ReadBytes(path) == before, "the read-only file was changed");

        check(chmod(file.constData(), 0644) == 0, "chmod 0644");
        // Now the reverse: the file may be written but its folder may not, and both changing a
        // value and adding a key must fail.
        check(chmod(folder.constData(), 0555) == 0, "chmod folder 0555");
        ProfileFile roDir(path);
        check(!roDir.WriteString("Other", "Date", "x"), "a file in a read-only folder was written");
        check(!roDir.WriteString("Other", "NewKey", "x"), "a key was added in a read-only folder");
        // The write bit on the folder is needed again so that the temporary folder can be emptied
        // at the end.
        chmod(folder.constData(), 0755);
        check(ReadBytes(path) == before, "the file in the read-only folder was changed");

        // A file that could not be read is never replaced by what one write
        // adds.
        check(chmod(file.constData(), 0200) == 0, "chmod 0200");
        ProfileFile unreadable(path);
        check(!unreadable.WriteString("Other", "Date", "x"), "an unreadable file was written");
        // Reading must be allowed again before the comparison, because ReadBytes would otherwise
        // return an empty array.
        check(chmod(file.constData(), 0644) == 0, "chmod 0644 again");
        check(ReadBytes(path) == before, "the unreadable file was changed");
        return failed;
    });
    EXPECT_EQ(report, "");
}

} // namespace
