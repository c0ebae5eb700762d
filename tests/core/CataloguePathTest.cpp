/*
 * Tests which catalogue path ResolveCataloguePath picks: the file beside the program first, then
 * the user's own copy, then a new copy made from the first example found. Each test runs in its
 * own temporary tree, where SetUp creates the program folder and the second example folder and
 * leaves out the others. The tests add files with Write, then check the returned path and what is
 * on disk.
 */
#include "control/core/CataloguePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvalen;

namespace {

class CataloguePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        folders.programDir = Dir("usr/bin");
        folders.userDir = root.filePath("home/.config/korvalen"); // not there yet
        // The first example folder is not created, so finding the example also shows that a
        // missing folder is passed over.
        folders.exampleDirs = {root.filePath("opt/share/korvalen"), Dir("usr/share/korvalen")};
    }
    QString Dir(const QString& relative) {
        EXPECT_TRUE(QDir(root.path()).mkpath(relative));
        return root.filePath(relative);
    }
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        // The marker text keeps a missing file apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString Beside() const { return folders.programDir + "/Korvalen.ini"; }
    QString Own() const { return folders.userDir + "/Korvalen.ini"; }
    QString Example() const { return folders.exampleDirs.last() + "/Korvalen.ini"; }

    QTemporaryDir root;
    CatalogueFolders folders;
};

TEST_F(CataloguePathTest, CatalogueBesideTheProgramWinsAndNothingIsCopied) {
    Write(Beside(), "[VarSTM]\r\n");
    Write(Example(), "example");
    EXPECT_EQ(ResolveCataloguePath(folders), Beside());
    EXPECT_FALSE(QDir(folders.userDir).exists());
}

TEST_F(CataloguePathTest, FirstUseCopiesTheFirstExampleFoundByteForByte) {
    // Windows-1251 and CR LF must survive the copy: only the Date line may change later.
    const QByteArray example(
        "[ModeList]\r\n1=\xD0\xE0\xE1\xEE\xF7\xE8\xE9\r\n[Other]\r\nDate=\r\n");
    Write(Example(), example);
    // A copy that took over this read-only mode could not be written later, hence the check of the
    // owner's write bit below.
    QFile::setPermissions(Example(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    EXPECT_EQ(ResolveCataloguePath(folders), Own());
    EXPECT_EQ(Read(Own()), example);
    // Root opens any file, so the mode bits themselves are checked.
    EXPECT_TRUE(QFile::permissions(Own()) & QFile::WriteOwner)
        << "the date write needs the copy writable";
}

TEST_F(CataloguePathTest, TheUsersCopyIsKeptOverANewerExample) {
    Dir("home/.config/korvalen");
    Write(Own(), "edited by the user");
    Write(Example(), "example of a newer version");
    EXPECT_EQ(ResolveCataloguePath(folders), Own());
    EXPECT_EQ(Read(Own()), "edited by the user");
}

TEST_F(CataloguePathTest, WithoutAnyExampleTheUsersPathIsGivenForTheFirstWrite) {
    // The path comes back although nothing exists there, so a caller can't take it as proof that
    // the file exists.
    EXPECT_EQ(ResolveCataloguePath(folders), Own());
    EXPECT_FALSE(QFile::exists(Own()));
}

TEST(CataloguePath, InstalledExampleIsFoundBesideBinUnderAnyPrefix) {
    const CatalogueFolders folders = DefaultCatalogueFolders("/opt/korvalen/bin");
    ASSERT_FALSE(folders.exampleDirs.isEmpty());
    EXPECT_EQ(folders.exampleDirs.first(), "/opt/korvalen/share/korvalen");
    EXPECT_TRUE(folders.userDir.endsWith("/korvalen"));
}

} // namespace
