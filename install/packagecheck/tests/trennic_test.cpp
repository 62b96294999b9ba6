// The package checker: file and library facts, the checks and their test texts, the script
// reader and the report.
#include "install/packagecheck/trennic.h"
#include "platform/com/classregistry.h"
#include "platform/registry/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <unistd.h>

// gtest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// QString; the macros keep that true for a Qt built inside a namespace of its own. Without it a
// failed comparison would not show the string as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using namespace trennic;

// Ends in a backslash so that a test only appends the value's name. Used alone, it addresses the
// key's default value.
const QString kMachine = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\App\\");

// Gives each test a temporary directory and a machine settings file of its own, so that settings
// written by one test can't decide the checks of another.
class Trennic : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept for TearDown, because the environment belongs to the whole process and outlives
        // this fixture.
        m_saved = qgetenv("PELMORA_MACHINE_SETTINGS");
        qputenv("PELMORA_MACHINE_SETTINGS", m_dir.filePath(QStringLiteral("machine.reg")).toLocal8Bit());
    }
    void TearDown() override { qputenv("PELMORA_MACHINE_SETTINGS", m_saved); }

    // Writes a file into the temporary directory and returns its path. The QFile closes as the
    // function returns, so the bytes are flushed before the caller hands the path to a check. An
    // existing file of that name is overwritten. The default content is four bytes long, which the
    // report test relies on for its size line.
    QString file(const QString& name, const QByteArray& bytes = "data")
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    registry::SettingsStore store() const { return registry::SettingsStore::machine(); }
    // The test text of the last entity.
    static QString testText(const PackageInfo& p)
    {
        // Needs at least one entity, since back() on an empty list is undefined.
        for (const auto& l : p.Entities().back().lines)
            if (l.label == QStringLiteral("Integrity test"))
                return l.value;
        // Tells an entity that has no test line apart from one whose test text is empty.
        return QStringLiteral("<none>");
    }

    QTemporaryDir m_dir;
    QByteArray m_saved;
};

TEST_F(Trennic, FileInfoReadsSizeTimesAndAttributes)
{
    FileInfo fi;
    QString text;
    // Before a name is set there is nothing to report, which is S_FALSE and not an error; a null
    // output pointer is an error even then.
    EXPECT_EQ(fi.GetFileName(&text), S_FALSE);
    EXPECT_EQ(fi.GetFileName(nullptr), E_INVALIDARG);

    const QString sparse = m_dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 5 GiB, or 5 * 2^30 bytes, is more than 32 bits can count: a size cut to 32 bits would
        // read 1073741824. Resizing instead of writing keeps the file cheap where the file system
        // supports holes.
        ASSERT_TRUE(f.resize(5368709120LL));
    }
    ASSERT_EQ(fi.SetFileName(sparse), S_OK);
    EXPECT_EQ(fi.GetFileSize(&text), S_OK);
    EXPECT_EQ(text, QStringLiteral("5368709120"));
    EXPECT_EQ(fi.GetFileTimeModify(&text), S_OK);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")).match(text).hasMatch())
        << text.toStdString();
    uint32_t bits = 0;
    EXPECT_EQ(fi.GetFileAttributes(&bits), S_OK);
    EXPECT_EQ(bits, uint32_t(faNormal));

    // A missing file keeps its name and clears the facts of the one before.
    const QString missing = m_dir.filePath(QStringLiteral("none.bin"));
    EXPECT_EQ(fi.SetFileName(missing), S_FALSE);
    EXPECT_EQ(fi.GetFileName(&text), S_OK);
    EXPECT_EQ(text, missing);
    EXPECT_EQ(fi.GetFileSize(&text), S_FALSE);

    const QString hidden = file(QStringLiteral(".hidden"));
    // Taking away the write permission yields ReadOnly, and the leading dot of the name yields
    // Hidden.
    QFile::setPermissions(hidden, QFile::ReadOwner);
    ASSERT_EQ(fi.SetFileName(hidden), S_OK);
    EXPECT_EQ(fi.GetFileAttributesText(&text), S_OK);
    EXPECT_EQ(text, QStringLiteral("ReadOnly|Hidden"));
    ASSERT_EQ(fi.SetFileName(m_dir.path()), S_OK);
    EXPECT_EQ(fi.GetFileAttributesText(&text), S_OK);
    EXPECT_EQ(text, QStringLiteral("Directory"));
}

TEST(TrennicTexts, AttributeNames)
{
    // 0x21 is 0x01 | 0x20, and the names come out in rising order of their bits.
    EXPECT_EQ(AttributesText(0x21), QStringLiteral("ReadOnly|Archive"));
    EXPECT_EQ(AttributesText(0x80), QStringLiteral("Normal"));
    EXPECT_EQ(AttributesText(0), QString());
    // Only one of these two bits has a name; the other is dropped without leaving a separator or a
    // number behind.
    EXPECT_EQ(AttributesText(0x2000 | 0x4000), QStringLiteral("NotContentIndexed"));
}

TEST_F(Trennic, ModuleInfoFindsAProjectLibraryWithoutLoadingIt)
{
    const QString marker = m_dir.filePath(QStringLiteral("loaded.txt"));
    // Has to be set before the lookup: the probe library reads the variable in its constructor, at
    // the moment it is loaded. If the lookup loaded the library, the marker file would exist
    // afterwards.
    qputenv("TRENNIC_PROBE_FILE", marker.toLocal8Bit());
    ModuleInfo mi;
    // A bare file name, so the module has to be found by searching; the path read back below must
    // be absolute.
    ASSERT_EQ(mi.SetModuleName(QStringLiteral("libTrennicProbe.so")), S_OK);
    QString path, version;
    EXPECT_EQ(mi.GetFileName(&path), S_OK);
    EXPECT_TRUE(QDir::isAbsolutePath(path));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/libTrennicProbe.so")));
    EXPECT_EQ(mi.GetValue(QStringLiteral("FileVersion"), &version), S_OK);
    EXPECT_EQ(version, QStringLiteral(TRENNIC_PROJECT_VERSION));
    EXPECT_EQ(mi.GetValue(QStringLiteral("CompanyName"), &version), S_FALSE);
    EXPECT_FALSE(QFile::exists(marker));
    qunsetenv("TRENNIC_PROBE_FILE");

    // A library without a version block keeps its path; a missing one clears the record.
    const QString plain = file(QStringLiteral("libplain.so"), "not an ELF file");
    ASSERT_EQ(mi.SetModuleName(plain), S_OK);
    EXPECT_EQ(mi.GetFileName(&path), S_OK);
    EXPECT_EQ(path, plain);
    EXPECT_EQ(mi.GetValue(QStringLiteral("FileVersion"), &version), S_FALSE);
    // A FIFO in a library's place: its path, no version, and no wait for a writer.
    const QString fifo = m_dir.filePath(QStringLiteral("libfifo.so"));
    // Opening a FIFO for reading normally blocks until a writer appears, and this one never gets a
    // writer. Should the lookup block, the alarm around it ends the process after 60 seconds
    // instead of leaving the test run hanging.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ::alarm(60);
    // Either answer to a FIFO is accepted; if it counts as found, it must not have a version.
    if (mi.SetModuleName(fifo) == S_OK) {
        EXPECT_EQ(mi.GetValue(QStringLiteral("FileVersion"), &version), S_FALSE);
    }
    ::alarm(0);
    EXPECT_EQ(mi.SetModuleName(QStringLiteral("libnothing-here.so.7")), S_FALSE);
    // Unlike FileInfo, which keeps the name of a missing file, a failed module lookup still
    // answers S_OK but with an empty path. The variable held the earlier library's path until
    // here, so the empty string shows that it was really written.
    EXPECT_EQ(mi.GetFileName(&path), S_OK);
    EXPECT_EQ(path, QString());
    EXPECT_EQ(mi.SetModuleName(QString()), S_FALSE);
}

struct VersionCase {
    const char* current;
    const char* expected;
    // The sign wanted from comparing current with expected: 1 when current is newer, 0 when they
    // are equal, -1 when it is older.
    int sign;
};

class TrennicVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(TrennicVersions, CompareAsPaddedNumbers)
{
    const int c = CompareVersions(QString::fromLatin1(GetParam().current), QString::fromLatin1(GetParam().expected));
    // Reduces the result to -1, 0 or 1, because only its sign matters and not its size.
    EXPECT_EQ((c > 0) - (c < 0), GetParam().sign);
}

// The parts compare as numbers: 1.2.10 is above 1.2.9, although plain text order would put it
// below. Commas, blanks, leading zeros and surrounding words make no difference, so "4, 01, 0,
// 116" equals 4.1.0.116. A missing part ranks below a zero, which makes 1.2 older than 1.2.0. The
// last case has a part too large for 32 bits.
INSTANTIATE_TEST_SUITE_P(Table, TrennicVersions,
                         ::testing::Values(VersionCase{"4, 01, 0, 116", "4.1.0.116", 0},
                                           VersionCase{"1.2.10", "1.2.9", 1}, VersionCase{"1.2", "1.2.0", -1},
                                           VersionCase{"6, 0, 84, 95", "6.0.84.95", 0},
                                           VersionCase{"6.0.85.0", "6.0.84.95", 1},
                                           VersionCase{"6.0.84", "6.0.84.95", -1},
                                           VersionCase{"v2.0 (build)", "2.0", 0},
                                           VersionCase{"123456789012.1", "99999999.1", 1}));

struct TokenCase {
    const char* line;
    QStringList tokens;
};

class TrennicTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TrennicTokens, SplitScriptLines)
{
    EXPECT_EQ(ScriptTokens(QString::fromUtf8(GetParam().line)), GetParam().tokens);
}

// Blanks and tabs separate tokens, and a run of them counts once. Either kind of quote holds a
// token together and keeps the other kind as text, and backslashes stay as they are. An empty pair
// of quotes gives an empty token, while a quote left open drops its text, so "FILE x 'open" yields
// two tokens.
INSTANTIATE_TEST_SUITE_P(
    Table, TrennicTokens,
    ::testing::Values(TokenCase{"FILE 'C:\\Program Files\\App\\app.dll' R '2002-03-14 09:05:07.250'",
                                {"FILE", "C:\\Program Files\\App\\app.dll", "R", "2002-03-14 09:05:07.250"}},
                      TokenCase{"MODULE\tapp.dll  R 4.1.0.116", {"MODULE", "app.dll", "R", "4.1.0.116"}},
                      TokenCase{"REGS \"a 'b' c\" R ''", {"REGS", "a 'b' c", "R", ""}},
                      TokenCase{"FILE x 'open", {"FILE", "x"}}, TokenCase{"   ", {}}));

// Each situation's test text and result.
TEST_F(Trennic, FileChecks)
{
    PackageInfo p;
    // Starts at -1, which is neither of the results 0 and 1, so a check that left it unwritten
    // would be noticed.
    int32_t ok = -1;
    p.AddFile(QStringLiteral("s"), m_dir.filePath(QStringLiteral("none")), 1, QString(), &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(testText(p), "*** FAILURE! ***\nThe file is required to exist, but it does *not* exist!");
    // With 0 the file is optional, so its absence passes.
    p.AddFile(QStringLiteral("s"), m_dir.filePath(QStringLiteral("none")), 0, QString(), &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(p.AddFile(QStringLiteral("s"), QStringLiteral("x"), 0, QString(), nullptr), E_INVALIDARG);
    EXPECT_EQ(p.AddRegValue(QStringLiteral("s"), QStringLiteral("x"), 0, QString(), nullptr), E_INVALIDARG);
    // The two calls with a null result pointer were refused before they could add an entity, so
    // only the two file checks count.
    EXPECT_EQ(p.Entities().size(), 2u);
    // An optional file with no expected time has nothing to test, and its entity carries no test
    // line.
    EXPECT_EQ(testText(p), "<none>");
    const QString present = file(QStringLiteral("app.dll"));
    p.AddFile(QStringLiteral("s"), present, 1, QString(), &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(testText(p), "Success.\nThe file is required to exist.");
    // Without milliseconds a time never matches.
    p.AddFile(QStringLiteral("s"), present, 1, QStringLiteral("2002-03-14 09:05:07"), &ok);
    EXPECT_EQ(ok, 0);
    // Compares only the beginning, because the current creation time differs from run to run.
    EXPECT_TRUE(testText(p).startsWith("*** FAILURE! ***\nExpected creation time: \"2002-03-14 09:05:07\" (exact)\n"
                                       "Current creation time:  \""));
    FileInfo fi;
    fi.SetFileName(present);
    QString created;
    // Not every file system records a creation time, so the exact match is tried only where one
    // can be read. Feeding back the text from FileInfo shows that both classes write times in the
    // same form.
    if (fi.GetFileTimeCreate(&created) == S_OK) {
        p.AddFile(QStringLiteral("s"), present, 1, created, &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(testText(p), "Success.\nExpected creation time: \"" + created + "\" (exact)\nCurrent creation time:  \"" +
                                   created + "\"");
    }
}

TEST_F(Trennic, ModuleChecks)
{
    PackageInfo p;
    int32_t ok = -1;
    const QString v = QStringLiteral(TRENNIC_PROJECT_VERSION);
    p.AddModule(QStringLiteral("s"), QStringLiteral("libnothing-here.so.7"), 1, QString(), &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(testText(p), "*** FAILURE! ***\nThe file is required to exist, but it does *not* exist!");
    p.AddModule(QStringLiteral("s"), QStringLiteral("libTrennicProbe.so"), 1, QString(), &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(testText(p), "Success.\nThe file is required to exist.");
    // An expected version is a lower bound, unlike expected times and setting values, which must
    // match exactly. The project version therefore passes against 0.0.1 and fails against 999.0
    // below.
    p.AddModule(QStringLiteral("s"), QStringLiteral("libTrennicProbe.so"), 1, QStringLiteral("0.0.1"), &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(testText(p), "Success.\nExpected version: \"0.0.1\" (at least)\nCurrent version:  \"" + v + "\"");
    p.AddModule(QStringLiteral("s"), QStringLiteral("libTrennicProbe.so"), 1, QStringLiteral("999.0"), &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(testText(p), "*** FAILURE! ***\nExpected version: \"999.0\" (at least)\nCurrent version:  \"" + v + "\"");
    const QString plain = file(QStringLiteral("libplain.so"), "not an ELF file");
    // The file exists, but without a version block it can't meet any minimum, so the check fails
    // and says that the version is absent.
    p.AddModule(QStringLiteral("s"), plain, 1, QStringLiteral("1.0"), &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(testText(p), "*** FAILURE! ***\nExpected version: \"1.0\" (at least)\nCurrent version:  Version information absent!");
    // The library's version block shows in its section.
    bool listed = false;
    // Entity 1 is the probe library added without an expected version, so its version block is
    // listed even when no version is tested.
    for (const auto& l : p.Entities()[1].lines)
        listed = listed || (l.label == QStringLiteral("FileVersion") && l.value == v);
    EXPECT_TRUE(listed);
}

TEST_F(Trennic, SettingChecks)
{
    store().setNumber(QStringLiteral("SOFTWARE\\App"), QStringLiteral("Level"), -1);
    store().setString(QStringLiteral("SOFTWARE\\App"), QStringLiteral("Path"), QStringLiteral("/opt/app"));
    store().setString(QStringLiteral("SOFTWARE\\App"), QString(), QStringLiteral("default"));
    PackageInfo p;
    int32_t ok = -1;
    // The number is compared as signed decimal text. 4294967295 has the same 32 bits as -1, yet it
    // doesn't match.
    p.AddRegValue(QStringLiteral("s"), kMachine + QStringLiteral("Level"), 1, QStringLiteral("4294967295"), &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(testText(p), "*** FAILURE! ***\nExpected value: \"4294967295\" (exact)\nCurrent value:  \"-1\"");
    p.AddRegValue(QStringLiteral("s"), kMachine + QStringLiteral("Level"), 1, QStringLiteral("-1"), &ok);
    EXPECT_EQ(ok, 1);
    // A string check on a number counts the value as not existing: the type has to fit as well as
    // the name.
    p.AddRegString(QStringLiteral("s"), kMachine + QStringLiteral("Level"), 1, QString(), &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(testText(p), "*** FAILURE! ***\nThe value is required to exist, but it does *not* exist!");
    p.AddRegString(QStringLiteral("s"), kMachine + QStringLiteral("Path"), 1, QString(), &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(testText(p), "Success.\nThe value is required to exist.");
    // The path ends in a backslash and so names the default value, which was stored above under an
    // empty name.
    p.AddRegString(QStringLiteral("s"), kMachine, 1, QStringLiteral("default"), &ok);
    EXPECT_EQ(ok, 1);
    // The binary check takes values of other types and compares their bytes: -1 as a 32-bit number
    // is ff ff ff ff.
    p.AddRegBinary(QStringLiteral("s"), kMachine + QStringLiteral("Level"), 1, QStringLiteral("ff ff ff ff"), &ok);
    EXPECT_EQ(ok, 1);
    p.AddRegBinary(QStringLiteral("s"), kMachine + QStringLiteral("Path"), 1, QString(), &ok);
    EXPECT_EQ(ok, 1);
    // A string's bytes are UTF-16, low byte first, with the closing null: the 8 characters of
    // /opt/app and the null make 9 units, or 18 bytes.
    EXPECT_EQ(p.Entities().back().lines[3].value, QStringLiteral("2f 00 6f 00 70 00 74 00 2f 00 61 00 70 00 70 00 00 00"));
    p.AddRegString(QStringLiteral("s"), QStringLiteral("HKEY_USERS\\x\\y"), 1, QString(), &ok);
    EXPECT_EQ(ok, 0);
    // The value exists, but the root's name is matched with regard to case, so the lower-case
    // spelling finds nothing.
    p.AddRegString(QStringLiteral("s"), QStringLiteral("hkey_local_machine\\SOFTWARE\\App\\Path"), 1, QString(), &ok);
    EXPECT_EQ(ok, 0);
}

TEST_F(Trennic, ReadInputFileReadsEveryLineAndStopsAtAnUnknownKeyword)
{
    store().setString(QStringLiteral("SOFTWARE\\App"), QStringLiteral("Lib"), QStringLiteral("libTrennicProbe.so"));
    const QString present = file(QStringLiteral("app.dll"));
    // Mixes the line endings and puts a comment of each kind and an empty line ahead of the
    // checks. The last line has no line feed, and its failure alone decides the overall result.
    const QString script = file(QStringLiteral("test.txt"),
                                ("// comment\r\n== another\nREM skipped\n\nFILE '" + present + "' R\n"
                                 "REG_MODULE " + kMachine + "Lib R 0.1\n"
                                 "REG_FILE " + kMachine + "Gone\n"
                                 "FILE '" + m_dir.filePath("none") + "' R")
                                    .toUtf8());
    PackageInfo p;
    int32_t ok = -1;
    // The return value says whether the script could be read through; whether its checks passed is
    // told only by ok.
    EXPECT_EQ(p.ReadInputFile(script, &ok), S_OK);
    EXPECT_EQ(ok, 0); // the last line, without a line feed, is read and fails
    // Four check lines make three entities: the REG_FILE line has no R, and with its setting gone
    // it adds nothing.
    ASSERT_EQ(p.Entities().size(), 3u);
    // Skipped lines count towards the line number, so the first check stands at 5.
    EXPECT_EQ(p.Entities()[0].source, "(5): >>FILE '" + present + "' R<<");
    // REG_MODULE takes the library's name from the setting and then checks that library for
    // version 0.1 or later.
    EXPECT_TRUE(p.Entities()[1].passed);
    EXPECT_FALSE(p.Entities()[2].passed);

    // A required REG_FILE whose setting is gone fails.
    EXPECT_EQ(p.ReadInputLine(9, "REG_FILE " + kMachine + "Gone R", &ok), S_OK);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(p.Entities().size(), 4u);

    // "Remark" starts like REM but is not that keyword, so it is unknown and ends the reading. The
    // FILE line after it is never reached, which leaves no entity.
    const QString unknown = file(QStringLiteral("bad.txt"), "REM fine\nRemark this\nFILE x\n");
    PackageInfo q;
    EXPECT_EQ(q.ReadInputFile(unknown, &ok), S_FALSE);
    EXPECT_TRUE(q.Entities().empty());
    EXPECT_EQ(q.ReadInputFile(m_dir.filePath(QStringLiteral("missing.txt")), &ok), S_FALSE);
    EXPECT_EQ(q.ReadInputFile(unknown, nullptr), E_INVALIDARG);

    // A line longer than 1,023 characters is read whole.
    const QString longName = QString(1200, QLatin1Char('n'));
    EXPECT_EQ(q.ReadInputLine(1, "FILE " + longName, &ok), S_OK);
    EXPECT_EQ(q.Entities().back().lines[1].value, longName);
}

TEST_F(Trennic, ReportOfOnePassingFile)
{
    const QString present = file(QStringLiteral("app.dll"));
    PackageInfo p;
    int32_t ok = -1;
    p.AddFile(QStringLiteral("(1): >>FILE app.dll R<<"), present, 1, QString(), &ok);
    const QString out = m_dir.filePath(QStringLiteral("report.txt"));
    ASSERT_EQ(p.WriteOutputFile(out, &ok), S_OK);
    EXPECT_EQ(ok, 1);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    ASSERT_TRUE(text.endsWith("End: Trennic.\r\n"));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // The report has 20 lines; the split adds an empty piece after the final line ending.
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[0], "Begin: Trennic.");
    EXPECT_EQ(lines[2], "Integrity test: Success.");
    // The heading takes 15 characters and the 65 asterisks fill it up to 80, the width of the
    // closing rule.
    EXPECT_EQ(lines[4], "*** Entity #0: " + QString(65, '*'));
    // Labels are padded to 16 columns. Further lines of a value are indented by the same 16, as
    // with the test text below.
    EXPECT_EQ(lines[5], "Source:         (1): >>FILE app.dll R<<");
    EXPECT_EQ(lines[6], "File:           " + present);
    EXPECT_EQ(lines[7], "--- File-information: ---");
    EXPECT_EQ(lines[8], "File:           " + present);
    EXPECT_EQ(lines[9], "Size:           4 bytes");
    EXPECT_TRUE(lines[10].startsWith("Creation:       "));
    EXPECT_TRUE(lines[11].startsWith("Modification:   "));
    EXPECT_TRUE(lines[12].startsWith("Access:         "));
    EXPECT_EQ(lines[13], "Attributes:     0x00000080 (Normal)");
    EXPECT_EQ(lines[14], "--- Test-information: ---");
    EXPECT_EQ(lines[15], "Integrity test: Success.");
    EXPECT_EQ(lines[16], QString(16, ' ') + "The file is required to exist.");
    EXPECT_EQ(lines[17], QString(80, '*'));
    EXPECT_EQ(lines[18], "");
    EXPECT_EQ(lines[19], "End: Trennic.");

    // Writing again replaces the report.
    p.AddFile(QStringLiteral("second"), present, 0, QString(), &ok);
    ASSERT_EQ(p.WriteOutputFile(out, &ok), S_OK);
    QFile again(out);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(again.readAll()).count("Begin: Trennic."), 1);
}

TEST_F(Trennic, ReportBreaksLongValuesAndListsFailures)
{
    PackageInfo p;
    int32_t ok = -1;
    const QString source(100, QLatin1Char('s'));
    // Of the 13 entities only 0 and 12 are required, and their file is missing, so just these two
    // fail; the others pass as optional.
    for (int i = 0; i < 13; ++i)
        p.AddFile(i == 0 ? source : QStringLiteral("src %1").arg(i), m_dir.filePath(QStringLiteral("none")),
                  i == 0 || i == 12 ? 1 : 0, QString(), &ok);
    const QStringList lines = p.ReportLines();
    EXPECT_EQ(lines[2], "Integrity test: *** FAILURE! ***");
    EXPECT_EQ(lines[3], QString(16, ' ') + "For details, see below!");
    // The list of failures pads the entity number to three places and shows the source unbroken,
    // however long it is.
    EXPECT_EQ(lines[5], "Entity   0: " + source);
    EXPECT_EQ(lines[6], "Entity  12: src 12");
    // In the entity's own section a value has 80 - 16 = 64 columns. The 100 characters of the
    // source therefore break into 64 and 36.
    const qsizetype at = lines.indexOf("Source:         " + source.left(64));
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines[at + 1], QString(16, ' ') + source.mid(64));
    EXPECT_TRUE(lines.contains("*** No file! ***"));

    const QString out = m_dir.filePath(QStringLiteral("r.txt"));
    ASSERT_EQ(p.WriteOutputFile(out, &ok), S_OK);
    // Writing succeeded, so the call returns S_OK; the 0 reports that a check in it failed.
    EXPECT_EQ(ok, 0);
    PackageInfo empty;
    // Without entities there is nothing to report, and no file is created.
    EXPECT_EQ(empty.WriteOutputFile(m_dir.filePath(QStringLiteral("e.txt")), &ok), S_FALSE);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("e.txt"))));
    EXPECT_EQ(p.WriteOutputFile(m_dir.filePath(QStringLiteral("no/such/folder.txt")), &ok), S_FALSE);
}

TEST(TrennicClasses, CreatedByTheirIdentifiers)
{
    auto& reg = com::ClassRegistry::instance();
    // The cast gives null both for an unknown identifier and for an object of another class, so it
    // checks the registration and its factory together. The four lookups cover versioned names, a
    // version-independent name and a class identifier.
    EXPECT_TRUE(std::dynamic_pointer_cast<FileInfo>(reg.create(QStringLiteral("Trennic.FileInfo.1"))));
    EXPECT_TRUE(std::dynamic_pointer_cast<ModuleInfo>(reg.create(QStringLiteral("Trennic.ModuleInfo"))));
    EXPECT_TRUE(std::dynamic_pointer_cast<PackageInfo>(reg.create(kPackageInfoClsid)));
    EXPECT_TRUE(std::dynamic_pointer_cast<PackageInfo>(reg.create(QStringLiteral("Trennic.PackageInfo.1"))));
}

TEST(TrennicDump, FourteenBytesTakeTwoRows)
{
    // The length is given so that it is exact: 12 characters of text and 2 bytes that can't be
    // printed.
    const QByteArray bytes("Hello, world\x01\xff", 14);
    const QStringList rows = BinaryDump(bytes);
    ASSERT_EQ(rows.size(), 2);
    // A row holds 12 bytes, so the second one starts at offset 000c.
    EXPECT_EQ(rows[0], "0000  48 65 6c 6c 6f 2c 20 77 6f 72 6c 64  Hello, world");
    // The 10 missing bytes are filled with three blanks each, which keeps the text column aligned.
    // That column is padded to 12 as well, and unprintable bytes show as dots.
    EXPECT_EQ(rows[1], "000c  01 ff" + QString(10 * 3, ' ') + "  ..          ");
}

} // namespace
