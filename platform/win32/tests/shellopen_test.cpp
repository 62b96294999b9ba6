// Opening programs and documents: a program runs directly with its argument vector, a document
// (whatever its execute bit) goes to xdg-open (a stand-in on PATH here), and the shell's result
// codes.
#include "platform/win32/shellopen.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace win32;

namespace {

// Gives each test its own folder for scripts and documents, and undoes changes to PATH, which
// belongs to the whole process and would otherwise reach later tests.
class ShellOpenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv, so both must live as long as it
        // does. The derived fixtures run this function again for their own suites, hence the check
        // for an existing instance.
        static int argc = 1;
        static char name[] = "platform_win32_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            static QCoreApplication app(argc, argv);
    }
    void SetUp() override { m_path = qgetenv("PATH"); }
    void TearDown() override { qputenv("PATH", m_path); }

    // An executable script in the test's folder.
    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        // Closed before it is run: this flushes the text, and Linux refuses to execute a file that
        // is still open for writing.
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return path;
    }
    QByteArray read(const QString& name)
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Puts a stand-in xdg-open first on PATH: it writes its arguments to opened.txt and exits
    // with `code`.
    void fakeOpener(int code)
    {
        opener.reset(new QTemporaryDir);
        const QString path = opener->filePath("xdg-open");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // QString::arg replaces only a percent sign followed by digits, so the script's own %s
        // stays. The script prints one argument per line.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n")
                    .arg(dir.filePath("opened.txt"))
                    .arg(code)
                    .toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        // Built from the PATH saved in SetUp, not the current one, so a second call would not pile
        // up folders.
        qputenv("PATH", opener->path().toLocal8Bit() + ":" + m_path);
    }

    QTemporaryDir dir;
    // Empty until fakeOpener is called, and separate from `dir` so that the test's own files do
    // not end up on PATH.
    std::unique_ptr<QTemporaryDir> opener;
    QByteArray m_path;
};

TEST_F(ShellOpenTest, WaitReturnsAfterTheProgramEnded)
{
    const QString marker = dir.filePath("done");
    const QString s = script("slow.sh", "sleep 0.5\ntouch \"$1\"\n");
    // The script sleeps before it makes the marker, so finding the marker straight after the call
    // proves the wait. The quotes keep a folder path with blanks in one argument.
    EXPECT_EQ(ShellOpenWait(s, dir.path(), 1, "\"" + marker + "\""), 0);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(ShellOpenTest, ParametersAreSplitByTheWindowsRulesAndNoShellSeesThem)
{
    const QString s = script("args.sh", "printf '%s\\n' \"$@\" > args.txt\npwd > pwd.txt\n");
    // The bare name is found in the folder passed as second argument, which is also where the
    // script runs and writes its two files.
    EXPECT_EQ(ShellOpenWait("args.sh", dir.path(), 0, "\"a b\" ; $(touch x) `y`"), 0);
    // Five arguments: the quotes group "a b", blanks split the rest, and the semicolon, $( ) and
    // backquotes arrive as ordinary characters.
    EXPECT_EQ(read("args.txt"), "a b\n;\n$(touch\nx)\n`y`\n");
    // The canonical path is compared because the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(read("pwd.txt").trimmed(), QFileInfo(dir.path()).canonicalFilePath().toUtf8());
    EXPECT_FALSE(QFile::exists(dir.filePath("x")));
}

TEST_F(ShellOpenTest, ProgramsEndingWithAFailureOrASignalStillCountAsRun)
{
    // The exit code 3 is not passed on; 0 means only that the program was run.
    EXPECT_EQ(ShellOpenWait(script("fails.sh", "exit 3\n"), QString(), 0, QString()), 0);
    EXPECT_EQ(ShellOpenWait(script("killed.sh", "kill -9 $$\n"), QString(), 0, QString()), 0);
}

TEST_F(ShellOpenTest, MissingFileGives2)
{
    EXPECT_EQ(ShellOpen(dir.filePath("nothing.txt"), dir.path()), 2);
    EXPECT_EQ(ShellOpen("nothing.txt", dir.path()), 2);
    EXPECT_EQ(ShellOpenWait(dir.filePath("nothing.sh"), QString(), 1, "x"), 2);
    // An empty name gives the same code as a missing file.
    EXPECT_EQ(ShellOpen(QString(), QString()), 2);
}

TEST_F(ShellOpenTest, OpenStartsAProgramWithoutWaitingFor)
{
    const QString s = script("later.sh", "sleep 0.2\ntouch started\n");
    // A started program gives 42 here, while ShellOpenWait gives 0 for one that has ended.
    EXPECT_EQ(ShellOpen(s, dir.path()), 42);
    // Bounded wait for the detached program's mark.
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(dir.filePath("started")) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(dir.filePath("started")));
}

TEST_F(ShellOpenTest, DocumentsGoToTheOpenerAsAnAbsolutePath)
{
    fakeOpener(0);
    // The leading dash is the point: passed on as it stands, the name would look like an option to
    // the opener, while an absolute path starts with a slash.
    QFile doc(dir.filePath("-notes.txt"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    EXPECT_EQ(ShellOpenWait("-notes.txt", dir.path(), 1, "ignored for documents"), 0);
    // A single line in the file shows that the parameters were dropped for a document.
    EXPECT_EQ(read("opened.txt"), dir.filePath("-notes.txt").toUtf8() + "\n");
}

struct OpenerCase {
    const char* name;
    int exitCode;
    int32_t result;
};

// WithParamInterface adds the parameter to the existing fixture, which already derives from
// ::testing::Test.
class OpenerResults : public ShellOpenTest, public ::testing::WithParamInterface<OpenerCase> {};

TEST_P(OpenerResults, TheOpenersAnswerBecomesTheShellsCode)
{
    fakeOpener(GetParam().exitCode);
    QFile doc(dir.filePath("report.pdf"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    EXPECT_EQ(ShellOpenWait(doc.fileName(), QString(), 1, QString()), GetParam().result);
}

// Exit codes 0 and 2 pass through as they are; 3 and 4 both become 31.
INSTANTIATE_TEST_SUITE_P(Shell, OpenerResults,
                         ::testing::Values(OpenerCase{"Opened", 0, 0}, OpenerCase{"NotFound", 2, 2},
                                           OpenerCase{"NoApplication", 3, 31}, OpenerCase{"ActionFailed", 4, 31}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file runs only when nothing about it says document: a document's name, content that is no
// ELF file or #! script, or no execute bit each send it to the opener instead.
enum class Content { Elf, Script, Text };

// `test` is separate from `name` because test names must be unique and free of dots, while file
// names such as "report.pdf" have one and "tool" appears twice.
struct KindCase {
    const char* test;
    const char* name;
    Content content;
    bool executable;
    bool runs;
};

class ProgramOrDocument : public ShellOpenTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ProgramOrDocument, OnlyAnExecutableWithoutADocumentsNameRuns)
{
    const KindCase& k = GetParam();
    // Set up even for the cases that run, so a file sent the wrong way is recorded in opened.txt.
    fakeOpener(0);
    const QString path = dir.filePath(QString::fromLatin1(k.name));
    // Each runs as `touch <marker>`: the marker shows the file ran, opened.txt that it was opened.
    if (k.content == Content::Elf) {
        // A copy of the real touch is a genuine ELF program that makes the marker with no further
        // help.
        const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
        ASSERT_FALSE(touch.isEmpty());
        ASSERT_TRUE(QFile::copy(touch, path));
    } else {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(k.content == Content::Script ? "#!/bin/sh\n" : "") + "touch \"$1\"\n");
    }
    // The whole set of bits is replaced, not added to: QFile::copy brings along the execute bit of
    // touch, which ElfWithoutExecuteBit must not have.
    QFile::Permissions bits = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (k.executable)
        bits |= QFileDevice::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(path, bits));
    const QString marker = dir.filePath(QStringLiteral("ran"));

    // Both routes return 0, so only the marker and opened.txt tell them apart; exactly one of the
    // two must exist.
    EXPECT_EQ(ShellOpenWait(path, dir.path(), 1, "\"" + marker + "\""), 0);
    EXPECT_EQ(QFile::exists(marker), k.runs);
    EXPECT_EQ(read("opened.txt"), k.runs ? QByteArray("<missing>") : path.toUtf8() + "\n");
}

// The last four rows each break one condition and keep the others: ElfNamedAsPdf, for example, has
// ELF content and the execute bit, and goes to the opener for its name alone.
INSTANTIATE_TEST_SUITE_P(
    Shell, ProgramOrDocument,
    ::testing::Values(KindCase{"ElfProgram", "tool", Content::Elf, true, true},
                      KindCase{"ShellScript", "backup.sh", Content::Script, true, true},
                      KindCase{"ScriptWithoutExtension", "run-me", Content::Script, true, true},
                      KindCase{"ElfNamedAsPdf", "report.pdf", Content::Elf, true, false},
                      KindCase{"ScriptNamedAsText", "notes.txt", Content::Script, true, false},
                      KindCase{"ElfWithoutExecuteBit", "tool", Content::Elf, false, false},
                      KindCase{"ExecutableTextWithoutMagic", "todo", Content::Text, true, false}),
    [](const auto& info) { return std::string(info.param.test); });

TEST_F(ShellOpenTest, NoOpenerMeansNothingCouldOpenIt)
{
    // PATH is replaced, not extended, so an opener installed on the machine is not found either.
    // TearDown puts it back.
    qputenv("PATH", dir.path().toLocal8Bit()); // a folder without xdg-open
    QFile doc(dir.filePath("report.pdf"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    EXPECT_EQ(ShellOpen(doc.fileName(), QString()), 31);
    EXPECT_EQ(ShellOpenWait(doc.fileName(), QString(), 1, QString()), 31);
}

} // namespace
