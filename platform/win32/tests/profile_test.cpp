/*
 * Checks the profile reader and writer against INI files made in temporary folders. ProfileTest
 * writes the same sample file before each test, calls the library, then compares either the value
 * read or the file's exact bytes, so comments, order, line ends and encoding count as much as
 * values. Trouble with a file shows in two ways: a read falls back to the caller's default and
 * logs, while a write raises com::ComError and leaves the bytes as they were. PlantedProfileTest
 * repeats this for links, a FIFO and an oversized file, with a second folder to show that nothing
 * outside the shared one changes.
 */
#include "platform/win32/profile.h"

#include "platform/com/comerror.h"
#include "platform/win32/applog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace win32;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so tests compare
// against non-empty bytes.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opened without QIODevice::Text, so the bytes land exactly as given, "\r\n" included. It returns
// void because ASSERT_TRUE needs that; a failure ends this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each oddity here serves a check: blanks after a value, a key repeated in another case, an
// unclosed quote, a line without "=", an empty value, and a second section that differs from the
// first only in case.
const QByteArray kProfile = "; Pelmora profile, written by the configuration tool\n"
                            "[WS12]\n"
                            "Start=PelmoraDlg.Welcome   \n"
                            "; a comment between keys\n"
                            "start=the second one\n"
                            "\n"
                            "[Other]\n"
                            "Key = \"quoted value\"\n"
                            "Single='x'\n"
                            "Half=\"open\n"
                            "NoValue\n"
                            "Empty=\n"
                            "\n"
                            "[ws12]\n"
                            "Start=Duplicate\n"
                            "Extra=only in the duplicate\n";

class ProfileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath("Pelmora.ini"); }
    void SetUp() override { writeFile(file(), kProfile); }
    // "<default>" occurs nowhere in the sample, so a missing key cannot be mistaken for an empty
    // value.
    QString read(const char* section, const char* key) const
    {
        return readProfileString(section, key, "<default>", file());
    }
};

TEST_F(ProfileTest, ReadsWithWindowsRules)
{
    EXPECT_EQ(read("ws12", "START"), "PelmoraDlg.Welcome");    // case-insensitive, first key wins
    EXPECT_EQ(read("WS12", "Extra"), "<default>");             // only the first of two sections counts
    EXPECT_EQ(read("other", "key"), "quoted value");           // blanks and one pair of quotes go
    EXPECT_EQ(read("Other", "Single"), "x");
    // A quote that is opened but not closed belongs to the value and stays.
    EXPECT_EQ(read("Other", "Half"), "\"open");
    EXPECT_EQ(read("Other", "NoValue"), "<default>");
    // An empty value is a value: the default stands in only when the key itself is missing.
    EXPECT_EQ(read("Other", "Empty"), "");
    EXPECT_EQ(read("Missing", "Start"), "<default>");
    EXPECT_EQ(read("WS12", "; a comment between keys"), "<default>");
    EXPECT_EQ(readProfileString("WS12", "Start", "d", dir.filePath("none.ini")), "d");
    // The second [ws12] is not listed again, and the name keeps the spelling of its first
    // appearance.
    EXPECT_EQ(profileSections(file()), (QStringList{"WS12", "Other"}));
    // The repeated "start" is folded into the first key, and "Extra" is absent because it stands
    // only in the second section.
    EXPECT_EQ(profileKeys("ws12", file()), (QStringList{"Start"}));
    EXPECT_EQ(profileKeys("Other", file()), (QStringList{"Key", "Single", "Half", "Empty"}));
}

TEST_F(ProfileTest, WritingAKeyKeepsEverythingElse)
{
    writeProfileString("ws12", "START", "Mine.Start", file());
    QByteArray expected = kProfile;
    // The file's own spelling "Start" survives a write made as "START", the blanks after the old
    // value go, and the later "start=the second one" is left alone.
    expected.replace("Start=PelmoraDlg.Welcome   \n", "Start=Mine.Start\n");
    EXPECT_EQ(readFile(file()), expected);
}

TEST_F(ProfileTest, NewKeyGoesToTheEndOfTheFirstSection)
{
    writeProfileString("WS12", "Added", "1", file());
    QByteArray expected = kProfile;
    // The new line goes before the blank line that closes the section, so the gap ahead of [Other]
    // is kept.
    expected.replace("start=the second one\n\n", "start=the second one\nAdded=1\n\n");
    EXPECT_EQ(readFile(file()), expected);
    EXPECT_EQ(read("WS12", "added"), "1");
}

TEST_F(ProfileTest, NewSectionGoesToTheEnd)
{
    writeProfileString("WS99", "Start", "X.Y", file());
    // A blank line is put before the appended section; in a new file, as NewFileIsCreated shows,
    // there is none.
    EXPECT_EQ(readFile(file()), kProfile + "\n[WS99]\nStart=X.Y\n");
    EXPECT_EQ(read("ws99", "start"), "X.Y");
}

TEST_F(ProfileTest, NewFileIsCreated)
{
    const QString other = dir.filePath("new.ini");
    writeProfileString("WS12", "Start", "A.B", other);
    EXPECT_EQ(readFile(other), "[WS12]\nStart=A.B\n");
}

TEST_F(ProfileTest, KeepsWindowsLineEndsAndByteOrderMark)
{
    writeFile(file(), "\xEF\xBB\xBF[A]\r\nx=1\r\n;c\r\n");
    writeProfileString("a", "y", "2", file());
    // The added line takes "\r\n" from the file. With no blank line at the end of the section, the
    // key follows the comment ";c".
    EXPECT_EQ(readFile(file()), "\xEF\xBB\xBF[A]\r\nx=1\r\n;c\r\ny=2\r\n");
    // Finding section "A" also shows that the mark's three bytes are not taken as part of the
    // first line.
    EXPECT_EQ(readProfileString("A", "x", "", file()), "1");
}

TEST_F(ProfileTest, ReadsUtf16WithByteOrderMark)
{
    QByteArray bytes("\xFF\xFE", 2);
    // Low byte first, as the mark FF FE announces: "Æ" is U+00C6 and becomes C6 00.
    for (QChar c : QStringLiteral("[Æ]\r\nk=værdi\r\n"))
        bytes.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
    writeFile(file(), bytes);
    // Asking for "æ" finds [Æ], so ignoring case goes beyond ASCII letters.
    EXPECT_EQ(readProfileString("æ", "K", "", file()), "værdi");
    writeProfileString("Æ", "k", "ny", file());
    EXPECT_EQ(readProfileString("Æ", "k", "", file()), "ny");
    EXPECT_TRUE(readFile(file()).startsWith("\xFF\xFE"));
}

TEST_F(ProfileTest, DeletesKeysAndSections)
{
    deleteProfileKey("Other", "single", file());
    EXPECT_EQ(read("Other", "Single"), "<default>");
    EXPECT_EQ(read("Other", "Key"), "quoted value");
    deleteProfileSection("wS12", file());
    // The duplicate becomes the first section of that name.
    EXPECT_EQ(read("WS12", "Start"), "Duplicate");
    EXPECT_TRUE(readFile(file()).startsWith("; Pelmora profile"));
    // Deleting what does not exist, even in a file that does not exist, is no error: an exception
    // here would fail the test.
    deleteProfileKey("Missing", "x", file());
    deleteProfileSection("Missing", dir.filePath("none.ini"));
}

TEST_F(ProfileTest, BadNamesAndValuesRaiseFive)
{
    // The unary plus turns each captureless lambda into a plain function pointer, giving the list
    // the single element type that the loop needs.
    for (auto call : {+[](const QString& f) { writeProfileString("A]", "k", "v", f); },
                      +[](const QString& f) { writeProfileString("A", "k=x", "v", f); },
                      +[](const QString& f) { writeProfileString("A", "", "v", f); },
                      +[](const QString& f) { writeProfileString("A", "k", "two\nlines", f); }}) {
        try {
            call(file());
            ADD_FAILURE() << "no error";
        } catch (const com::ComError& e) {
            EXPECT_EQ(e.number(), com::vbeInvalidCall);
        }
    }
    // The arguments are refused before the file is touched.
    EXPECT_EQ(readFile(file()), kProfile);
}

TEST_F(ProfileTest, FailedWriteRaises)
{
    // A regular file where a folder is needed makes the write fail even for root, which a
    // read-only folder would not do.
    writeFile(dir.filePath("blocker"), "x");
    try {
        writeProfileString("A", "k", "v", dir.filePath("blocker/Pelmora.ini"));
        FAIL() << "the write did not fail";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.source(), "Win32");
        EXPECT_TRUE(e.description().contains("blocker/Pelmora.ini"));
    }
}

TEST_F(ProfileTest, DamagedFileGivesDefaultsAndIsNotOverwritten)
{
    // The explicit length is needed because the text holds NUL bytes; without it the array would
    // end after "Start=A" and look undamaged.
    const QByteArray damaged("[WS12]\nStart=A\0\0\xff garbage", 22);
    writeFile(file(), damaged);
    auto appLog = std::make_shared<MemoryLogSink>();
    ScopedAppLogSink scope(appLog);
    // The message handler is a plain function pointer, so its lambda can capture nothing; a static
    // list is reachable without capture. It is cleared because it outlives one run of the test.
    static QStringList logged;
    logged.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& c, const QString& m) {
        logged << QString::fromLatin1(c.category) + ": " + m;
    });
    EXPECT_EQ(read("WS12", "Start"), "<default>");
    // The old handler goes back before the first ASSERT, which would otherwise leave the function
    // with this one still installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("pelmora.win32: Profile file is damaged")) << logged[0].toStdString();
    ASSERT_EQ(appLog->entries().size(), 1u);
    EXPECT_EQ(appLog->entries()[0].level, LogLevel::Error);
    EXPECT_TRUE(appLog->entries()[0].text.contains(file()));
    EXPECT_THROW(writeProfileString("WS12", "Start", "B", file()), com::ComError);
    EXPECT_EQ(readFile(file()), damaged);
}

// The shared folder's profile may be planted by another user. Whatever stands under its name,
// reading gives the defaults at once (no wait on a FIFO, nothing read past 16 MB), writing is
// refused, both name the file, and nothing outside the folder is read into or changed.
struct PlantedProfile {
    const char* name;
    // Puts the case's object at the path `profile`; `outside` is the folder that links may point
    // into. A plain function pointer, so the lambdas in the table capture nothing.
    void (*plant)(const QString& profile, const QString& outside);
    // Not for a link to a device of the machine: a write through it, should one slip back in,
    // would replace that device for every program (the tests may run as root).
    bool write = true;
};

// symlink does not look at its target, so the same helper makes dangling links.
void linkTo(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

const PlantedProfile kPlantedProfiles[] = {
    {"LinkToAnOutsideFile", [](const QString& profile, const QString& outside) { linkTo(outside + "/mine.ini", profile); }},
    {"DanglingLink", [](const QString& profile, const QString& outside) { linkTo(outside + "/new.ini", profile); }},
    {"Fifo", [](const QString& profile, const QString&) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(profile).constData(), 0666), 0);
     }},
    {"LinkToAnEndlessDevice", [](const QString& profile, const QString&) { linkTo("/dev/zero", profile); }, false},
    {"Huge", [](const QString& profile, const QString&) {
         // Sparse: its size, not its blocks, is what matters. Its start reads as a profile.
         writeFile(profile, "[WS12]\nStart=A\n");
         // One megabyte above the 16 MB limit. Because the start is a valid profile, a read that
         // ignored the size would answer "A" instead of the default.
         ASSERT_EQ(::truncate(QFile::encodeName(profile).constData(), 17 * 1024 * 1024), 0);
     }},
};

class PlantedProfileTest : public ::testing::TestWithParam<PlantedProfile> {
protected:
    QTemporaryDir shared, outside;
    QString profile() const { return shared.filePath("Pelmora.ini"); }
    QString inOutside(const char* name) const { return outside.filePath(QString::fromLatin1(name)); }
};

TEST_P(PlantedProfileTest, IsRefusedNamingItAndNothingOutsideIsTouched)
{
    const QByteArray mine = "[WS12]\nStart=Mine\n";
    // Written for every case, under the name that LinkToAnOutsideFile points at, so a write that
    // followed the link would change these bytes.
    writeFile(inOutside("mine.ini"), mine);
    GetParam().plant(profile(), outside.path());
    // QFileInfo follows links: for the link to mine.ini this is that file's size, for the dangling
    // link 0.
    const qint64 plantedSize = QFileInfo(profile()).size();
    auto appLog = std::make_shared<MemoryLogSink>();
    ScopedAppLogSink scope(appLog);

    EXPECT_EQ(readProfileString("WS12", "Start", "<default>", profile()), "<default>");
    EXPECT_TRUE(profileSections(profile()).isEmpty());
    ASSERT_FALSE(appLog->entries().empty());
    EXPECT_TRUE(appLog->entries()[0].text.contains(profile())) << appLog->entries()[0].text.toStdString();

    // The reads above are checked for every case; only the changes below are skipped.
    if (!GetParam().write)
        return;
    for (auto change : {+[](const QString& f) { writeProfileString("SERVER", "Convert", "DEMO", f); },
                        +[](const QString& f) { deleteProfileKey("WS12", "Start", f); },
                        +[](const QString& f) { deleteProfileSection("WS12", f); }}) {
        try {
            change(profile());
            ADD_FAILURE() << "changed";
        } catch (const com::ComError& e) {
            EXPECT_TRUE(e.description().startsWith("Cannot write the profile file " + profile() + ": "))
                << e.description().toStdString();
        }
    }
    EXPECT_EQ(readFile(inOutside("mine.ini")), mine);
    // The dangling link's target: a write that followed the link would have created it.
    EXPECT_FALSE(QFileInfo::exists(inOutside("new.ini")));
    EXPECT_EQ(QFileInfo(profile()).size(), plantedSize);
    // Nothing was left beside it either.
    EXPECT_EQ(QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"Pelmora.ini"});
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlantedProfileTest, ::testing::ValuesIn(kPlantedProfiles),
                         [](const auto& info) { return std::string(info.param.name); });


} // namespace
