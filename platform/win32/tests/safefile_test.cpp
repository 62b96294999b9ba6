/*
 * Checks the file helpers that work in a folder other users may write to: name checking, bounded
 * reading, replacing, opening for writing and exclusive creation. The tests plant links, a FIFO, a
 * folder and a hard link under names in one temporary folder and keep their targets in another,
 * then look at both the helper's answer and the state of the two folders. Reads report through a
 * status and a problem text, while the writing helpers raise com::ComError naming the file.
 */
#include "platform/win32/safefile.h"

#include "platform/com/comerror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace win32;

namespace {

// The "<missing>" answer keeps an absent file apart from an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeText(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// lstat looks at the name itself, not at a link's target. The mask keeps the setuid, setgid and
// sticky bits, so a stray one shows; a failure gives 0, which matches no expected mode.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct Folders {
    QTemporaryDir shared, outside;
    QString in(const QString& name) const { return shared.filePath(name); }
    QString out(const QString& name) const { return outside.filePath(name); }
};

} // namespace

TEST(SafeFile, PlainFileNames)
{
    // Dots matter only when they are the whole name: "x..y" passes, ".." does not.
    for (const char* good : {"Pelmora.mdb", "a b", ".hidden", "x..y"})
        EXPECT_TRUE(isPlainFileName(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", ".", "..", "../x", "/etc/passwd", "a/b", "a\\b", "a\nb", "a\tb"})
        EXPECT_FALSE(isPlainFileName(QString::fromUtf8(bad))) << bad;
}

// What is planted under a name, and what a reader and a writer then do.
TEST(SafeFile, PlantedNamesAreRefusedAndWhatTheyPointAtIsUntouched)
{
    Folders f;
    writeText(f.out("secret"), "mine");
    ASSERT_EQ(::symlink(QFile::encodeName(f.out("secret")).constData(), QFile::encodeName(f.in("link")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(f.out("none")).constData(), QFile::encodeName(f.in("dangling")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(f.in("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(f.shared.path()).mkdir("dir"));

    for (const char* name : {"link", "dangling", "fifo", "dir"}) {
        SCOPED_TRACE(name);
        // The target holds 4 bytes, far below the limit of 1024, so the refusal comes from the
        // kind of file and not from its size.
        const FileRead r = readRegularFile(f.in(name), 1024);
        EXPECT_EQ(r.status, FileRead::Refused);
        EXPECT_FALSE(r.problem.isEmpty());
        try {
            writeFileReplacing(f.in(name), "planted");
            ADD_FAILURE() << "written";
        } catch (const com::ComError& e) {
            EXPECT_TRUE(e.description().contains(f.in(name))) << e.description().toStdString();
        }
        // The close keeps a descriptor from leaking should the call return one instead of
        // throwing.
        EXPECT_THROW(::close(openRegularForWriting(f.in(name), true)), com::ComError);
    }
    EXPECT_EQ(readAll(f.out("secret")), "mine");
    // A hard link to a file outside is not written in place.
    ASSERT_EQ(::link(QFile::encodeName(f.out("secret")).constData(), QFile::encodeName(f.in("hard")).constData()), 0);
    // The hard link is a regular file in its own right, so neither its type nor refusing to follow
    // links gives it away; only the second name for the same file does.
    try {
        ::close(openRegularForWriting(f.in("hard"), true));
        ADD_FAILURE() << "opened";
    } catch (const com::ComError& e) {
        EXPECT_TRUE(e.description().contains(f.in("hard"))) << e.description().toStdString();
    }
    ASSERT_EQ(::unlink(QFile::encodeName(f.in("hard")).constData()), 0);
    EXPECT_EQ(readAll(f.out("secret")), "mine");
    EXPECT_FALSE(QFile::exists(f.out("none")));
    // The name is taken by the link itself, even though its target does not exist.
    EXPECT_EQ(createNewFile(f.in("dangling")), -1);
    EXPECT_FALSE(QFile::exists(f.out("none")));
    // The four planted names and nothing more. The System filter is needed to list the FIFO and
    // the dangling link, and Hidden would show a leftover dot file.
    EXPECT_EQ(QDir(f.shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 4);
}

TEST(SafeFile, ReadsAreBounded)
{
    Folders f;
    writeText(f.in("small"), "12345");
    // The limit is inclusive: 5 bytes pass a limit of 5, and with 4 the file is refused whole, not
    // cut short.
    EXPECT_EQ(readRegularFile(f.in("small"), 5).bytes, "12345");
    EXPECT_EQ(readRegularFile(f.in("small"), 4).status, FileRead::Refused);
    EXPECT_EQ(readRegularFile(f.in("missing"), 4).status, FileRead::Missing);
    // An endless device behind a link is never read.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(f.in("zero")).constData()), 0);
    // The device reports size 0, so a check of the size alone would let it through.
    EXPECT_EQ(readRegularFile(f.in("zero"), 1 << 20).status, FileRead::Refused);
    EXPECT_EQ(readRegularFile("/dev/zero", 1 << 20).status, FileRead::Refused);
}

TEST(SafeFile, ANewFileTakesTheFolderModeWhateverTheUmask)
{
    Folders f;
    // The umask belongs to the whole process, so it is put back before the checks. With 022 a
    // plain creation asking for 0660 would end as 0640.
    const mode_t oldMask = ::umask(022);
    ::chmod(QFile::encodeName(f.shared.path()).constData(), 02770);
    writeFileReplacing(f.in("shared.ini"), "a");
    ::close(createNewFile(f.in("new.lock")));
    ::chmod(QFile::encodeName(f.shared.path()).constData(), 0700);
    writeFileReplacing(f.in("private.ini"), "a");
    ::umask(oldMask);
    // The folder's 02770 gives 0660: its read and write bits, without execute and setgid. In the
    // same way 0700 gives 0600.
    EXPECT_EQ(modeOf(f.in("shared.ini")), 0660u);
    EXPECT_EQ(modeOf(f.in("new.lock")), 0660u);
    EXPECT_EQ(modeOf(f.in("private.ini")), 0600u);
    // A file replaced keeps its mode, and nothing is left beside it.
    ::chmod(QFile::encodeName(f.in("shared.ini")).constData(), 0640);
    // The folder is 0700 by now, so a new file would get 0600; finding 0640 shows that the mode
    // came from the file replaced.
    writeFileReplacing(f.in("shared.ini"), "b");
    EXPECT_EQ(readAll(f.in("shared.ini")), "b");
    EXPECT_EQ(modeOf(f.in("shared.ini")), 0640u);
    EXPECT_EQ(QDir(f.shared.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}
