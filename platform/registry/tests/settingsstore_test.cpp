/*
 * Checks the settings store against real files in a temporary folder: what it reads, what it
 * writes and what it refuses. A store object keeps nothing but its path, so a second object made
 * by store() shows what really reached the disk. Hand-made content goes in through writeFile and
 * raw results come back through readFile, which lets a test compare bytes and not just values.
 * Damaged files share one parameterized test that captures both the Qt messages and the
 * application log. The last test changes process-wide environment variables and puts them back.
 */
#include "platform/registry/settingsstore.h"

#include "platform/com/comerror.h"
#include "platform/win32/applog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace registry;

namespace {

// Three nested keys; a write to the innermost makes the two outer ones show up as its parents.
const QString kPelmora = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");

// Gives an empty array for a file that cannot be opened as well as for an empty one, so a missing
// file shows up as a failed comparison.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. That ends just this
// helper; the calling test runs on after a failed open.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes reach the disk when f goes out of scope and closes, which is before the caller
    // opens a store.
    f.write(bytes);
}

// Collects what the store logs.
struct LogCapture {
    // Static because the message handler is a plain function pointer: its lambda can capture
    // nothing and so cannot reach an object. Captures must therefore not be nested, as an inner
    // one would clear the lines of the outer.
    static inline QStringList lines;
    QtMessageHandler previous;
    LogCapture()
    {
        // The list outlives each capture, so lines from the previous damaged-file case would
        // otherwise be taken for this one's.
        lines.clear();
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
                lines << QString::fromLatin1(ctx.category) + QLatin1String(": ") + msg;
            });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

// GoogleTest builds a new fixture for each test, so each starts with an empty folder and no
// machine.ini.
class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("machine.ini")); }
    SettingsStore store() const { return SettingsStore(path()); }
};

TEST_F(SettingsStoreTest, MissingFileReadsEmptyWithDefaults)
{
    const SettingsStore s = store();
    EXPECT_FALSE(s.keyExists(kPelmora));
    EXPECT_FALSE(s.value(kPelmora, "SharedFolder").has_value());
    EXPECT_TRUE(s.variant(kPelmora, "SharedFolder").isEmpty());
    EXPECT_EQ(s.text(kPelmora, "SharedFolder", "fallback"), "fallback");
    EXPECT_EQ(s.number(kPelmora, "Logging", 7), 7);
    EXPECT_TRUE(s.subKeys(kPelmora).isEmpty());
    EXPECT_TRUE(s.valueNames(kPelmora).isEmpty());
    EXPECT_FALSE(QFile::exists(path())); // reading never creates the file
    EXPECT_TRUE(s.problem().isEmpty());
}

TEST_F(SettingsStoreTest, UnreadableFileHasAProblemNamingIt)
{
    writeFile(path(), "[SOFTWARE]\nA=1\n");
    EXPECT_TRUE(store().problem().isEmpty());
    // Takes away the read permission. Root reads the file all the same, so the probe below skips
    // the test when the open still succeeds.
    QFile::setPermissions(path(), QFileDevice::WriteOwner);
    QFile probe(path());
    if (probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running with rights that read any file";
    const QString why = store().problem();
    EXPECT_TRUE(why.contains(path())) << why.toStdString();
    // The first letter is left out so that both "Permission" and "permission" match.
    EXPECT_TRUE(why.contains("ermission")) << why.toStdString();
}

TEST_F(SettingsStoreTest, TypedValuesRoundTrip)
{
    SettingsStore s = store();
    // Puts the format's special characters in one text: blanks at both ends, "=", a backslash, a
    // line break, a tab and a ";". Without escaping, the line break alone would split the value
    // into two lines.
    const QString awkward = QStringLiteral("  Æble=pie\\x\nline two\t; not a comment ");
    s.setString(kPelmora, "SharedFolder", "/srv/pelmora");
    s.setString(kPelmora, "Awkward", awkward);
    s.setString(kPelmora, "", "the default value");
    // The unnamed value above is written as "@" in the file, so a value really named "@" must be
    // escaped or the two would collide.
    s.setString(kPelmora, "@", "a value named @");
    s.setString(kPelmora, "=odd name", "x");
    s.setNumber(kPelmora, "Logging", 2);
    s.setNumber(kPelmora, "Negative", -5);
    s.setExpandString(kPelmora, "Backups", "%PELMORA_TEST_BASE%/backups");

    const SettingsStore r = store();
    // Comparing whole Values checks the type along with the data; text() alone could not tell a
    // String from an ExpandString.
    EXPECT_EQ(r.value(kPelmora, "SharedFolder"), Value::string("/srv/pelmora"));
    EXPECT_EQ(r.value(kPelmora, "Awkward"), Value::string(awkward));
    EXPECT_EQ(r.text(kPelmora, ""), "the default value");
    EXPECT_EQ(r.text(kPelmora, "@"), "a value named @");
    EXPECT_EQ(r.text(kPelmora, "=odd name"), "x");
    EXPECT_EQ(r.value(kPelmora, "Logging"), Value::number(2));
    EXPECT_EQ(r.variant(kPelmora, "Logging"), com::Variant(int32_t{2}));
    EXPECT_EQ(r.number(kPelmora, "Negative"), -5);
    EXPECT_EQ(r.value(kPelmora, "Backups"), Value::expandString("%PELMORA_TEST_BASE%/backups"));
}

TEST_F(SettingsStoreTest, BinaryValuesAreKeptAndWrittenBack)
{
    // Upper-case digits, a blank after a comma and an empty list are all accepted on reading.
    writeFile(path(), "[SOFTWARE\\Travin Software\\Pelmora\\Extensions]\n"
                      "Blob=hex:01, FF,20\n"
                      "Empty=hex:\n"
                      "Text=sz:x\n");
    SettingsStore s = store();
    const QString key = kPelmora + "\\Extensions";
    EXPECT_EQ(s.value(key, "Blob"), Value::binary(QByteArray("\x01\xff\x20", 3)));
    EXPECT_EQ(s.value(key, "Empty"), Value::binary(QByteArray()));
    // No text and no number in bytes.
    EXPECT_TRUE(s.variant(key, "Blob").isEmpty());
    EXPECT_EQ(s.text(key, "Blob", "none"), "none");
    EXPECT_EQ(s.number(key, "Blob", -1), -1);
    // Another write keeps them, in the store's own spelling.
    s.setString(key, "Text", "y");
    // The explicit length is needed because the first byte is zero, which would end a plain C
    // string at once.
    s.setValue(key, "New", Value::binary(QByteArray("\x00\x7f", 2)));
    const QByteArray file = readFile(path());
    // Writing the other values rewrote the file, so "01, FF,20" comes back in lower case and
    // without the blank.
    EXPECT_TRUE(file.contains("Blob=hex:01,ff,20\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("Empty=hex:\n"));
    EXPECT_TRUE(file.contains("New=hex:00,7f\n"));
    EXPECT_EQ(store().value(key, "Blob"), Value::binary(QByteArray("\x01\xff\x20", 3)));
    // Overwriting Text left it in its place; a new name goes to the end.
    EXPECT_EQ(store().valueNames(key), QStringList({"Blob", "Empty", "Text", "New"}));
}

TEST_F(SettingsStoreTest, NamesAreCaseInsensitiveAndKeepTheirCase)
{
    SettingsStore s = store();
    s.setString(kPelmora + "\\Plugins", "EditEvents", "Mine.EditEvents");
    s.setString("software\\travin software\\pelmora\\PLUGINS", "editevents", "Other.EditEvents");
    EXPECT_EQ(s.text(kPelmora + "\\plugins", "EDITEVENTS"), "Other.EditEvents");
    // The second write changed the data only: the spelling of the first write stays, and no second
    // value or key appears.
    EXPECT_EQ(s.valueNames(kPelmora + "\\Plugins"), QStringList{"EditEvents"});
    EXPECT_EQ(s.subKeys(kPelmora), QStringList{"Plugins"});
}

TEST_F(SettingsStoreTest, EnumeratesSubKeysAndValuesAndDeletes)
{
    SettingsStore s = store();
    s.setString(kPelmora, "SharedFolder", "/srv");
    s.setString(kPelmora + "\\Plugins", "A", "1");
    // Only Extensions\Deep is written; Extensions itself never gets a value or a createKey.
    s.setString(kPelmora + "\\Extensions\\Deep", "B", "2");
    s.createKey(kPelmora + "\\Empty");
    // File order, not alphabetical: Extensions comes after Plugins because it was written later.
    EXPECT_EQ(s.subKeys(kPelmora), (QStringList{"Plugins", "Extensions", "Empty"}));
    EXPECT_EQ(s.subKeys("SOFTWARE"), QStringList{"Travin Software"});
    EXPECT_TRUE(s.keyExists(kPelmora + "\\Extensions")); // exists through its sub-key
    EXPECT_TRUE(s.keyExists(kPelmora + "\\Empty"));

    EXPECT_TRUE(s.deleteValue(kPelmora, "sharedfolder"));
    EXPECT_FALSE(s.deleteValue(kPelmora, "SharedFolder"));
    EXPECT_FALSE(s.value(kPelmora, "SharedFolder"));
    EXPECT_TRUE(s.deleteKey(kPelmora + "\\Extensions"));
    EXPECT_FALSE(s.keyExists(kPelmora + "\\Extensions\\Deep"));
    // The first deletion took Deep along, so nothing is left that would keep Extensions in
    // existence through a sub-key.
    EXPECT_FALSE(s.deleteKey(kPelmora + "\\Extensions"));
    EXPECT_EQ(s.subKeys(kPelmora), (QStringList{"Plugins", "Empty"}));
}

TEST_F(SettingsStoreTest, ExpandsEnvironmentReferences)
{
    qputenv("PELMORA_TEST_BASE", "/data");
    SettingsStore s = store();
    // The reference is stored as written and expanded when read, so a later change of the variable
    // would show in the next read.
    s.setExpandString(kPelmora, "Backups", "%PELMORA_TEST_BASE%/backups");
    s.setString(kPelmora, "Plain", "%PELMORA_TEST_BASE%/plain");
    EXPECT_EQ(s.text(kPelmora, "Backups"), "/data/backups");
    EXPECT_EQ(s.variant(kPelmora, "Backups"), com::Variant(QStringLiteral("/data/backups")));
    EXPECT_EQ(s.text(kPelmora, "Plain"), "%PELMORA_TEST_BASE%/plain");
    EXPECT_EQ(s.variant(kPelmora, "Plain", true), com::Variant(QStringLiteral("/data/plain")));
    // A percent sign that closed an unknown name may still open the next one. Taking the five
    // signs here strictly in pairs would use up the fourth as the end of " and ", and the last
    // name would stay unexpanded.
    EXPECT_EQ(expandEnvironment("100% of %PELMORA_NO_SUCH_VAR% and %PELMORA_TEST_BASE%"),
              "100% of %PELMORA_NO_SUCH_VAR% and /data");
    // The first two signs enclose an empty name, so the first stays as text and the second opens
    // the real reference.
    EXPECT_EQ(expandEnvironment("%%PELMORA_TEST_BASE%"), "%/data");
    qunsetenv("PELMORA_TEST_BASE");
}

TEST_F(SettingsStoreTest, ReadsAHandWrittenFile)
{
    // Covers what an editor may leave behind: a byte order mark, CRLF line ends, blanks around "="
    // and inside the brackets, and values without a type prefix.
    writeFile(path(), "\xEF\xBB\xBF; written by the administrator\r\n"
                      "# another comment\r\n"
                      "[SOFTWARE\\Travin Software\\Pelmora]\r\n"
                      "SharedFolder = /srv/shared\r\n"
                      "Logging=dword:0x10\r\n"
                      "LCID=1030\r\n"
                      "Logging=dword:3\r\n"
                      "\r\n"
                      "[ SOFTWARE\\Travin Software\\Pelmora\\Plugins ]\r\n"
                      "EditEvents=sz:Local.EditEvents\r\n");
    const SettingsStore s = store();
    EXPECT_EQ(s.text(kPelmora, "SharedFolder"), "/srv/shared");
    EXPECT_EQ(s.number(kPelmora, "Logging"), 16); // the first of two equal names wins
    // Without a prefix 1030 is stored as text; number() converts it.
    EXPECT_EQ(s.number(kPelmora, "LCID"), 1030);
    EXPECT_EQ(s.text(kPelmora + "\\Plugins", "EditEvents"), "Local.EditEvents");
}

// A key part with a blank at an end reads as the part without it, so a write elsewhere changes
// no value that was read.
TEST_F(SettingsStoreTest, AKeyPartWithBlanksIsThePartWithout)
{
    writeFile(path(), "[\\ w]\r\n"
                      "A=sz:escaped\r\n"
                      "[w]\r\n"
                      "A=sz:plain\r\n"
                      "B=sz:b\r\n");
    SettingsStore s = store();
    // Both sections are the same key w and each has an A. The test does not fix which one wins,
    // just that the answer is the same before and after a rewrite.
    const QString a = s.text(QStringLiteral("w"), "A");
    EXPECT_EQ(s.text(QStringLiteral(" w "), "A"), a);
    EXPECT_EQ(s.text(QStringLiteral("w"), "B"), "b");
    // Touches an unrelated key, yet rewrites the whole file and so merges the two w sections.
    s.setString(QStringLiteral("other"), "C", "c");
    const SettingsStore again = store();
    EXPECT_EQ(again.text(QStringLiteral("w"), "A"), a);
    EXPECT_EQ(again.text(QStringLiteral("w"), "B"), "b");
    EXPECT_EQ(again.text(QStringLiteral("other"), "C"), "c");
}

TEST_F(SettingsStoreTest, WriteWritesNothingForAnEqualValue)
{
    SettingsStore s = store();
    s.setString(kPelmora, "SharedFolder", "/srv");
    QByteArray bytes = readFile(path());
    // A rewrite would drop this comment, so finding the bytes unchanged proves that no write took
    // place.
    bytes.append("; kept only while nothing changes\n");
    writeFile(path(), bytes);
    s.setString(kPelmora, "SharedFolder", "/srv");
    EXPECT_EQ(readFile(path()), bytes);
}

TEST_F(SettingsStoreTest, SeveralValuesGoInOneWriteAndNoneWhenAllAreEqual)
{
    SettingsStore s = store();
    s.setString(kPelmora, "A", "1");
    const QString sub = kPelmora + QStringLiteral("\\Main");
    s.setValues({{kPelmora, "A", Value::string("2")}, {sub, "B", Value::number(7)}, {sub, "C", Value::string("x")}});
    EXPECT_EQ(s.text(kPelmora, "A"), "2");
    EXPECT_EQ(s.number(sub, "B"), 7);
    EXPECT_EQ(s.text(sub, "C"), "x");
    QByteArray bytes = readFile(path());
    bytes.append("; kept only while nothing changes\n");
    writeFile(path(), bytes);
    // The lower-case "b" still finds B, so both changes count as equal and the file is left alone.
    s.setValues({{kPelmora, "A", Value::string("2")}, {sub, "b", Value::number(7)}});
    EXPECT_EQ(readFile(path()), bytes);
    // A bad key among them: nothing is written.
    EXPECT_THROW(s.setValues({{kPelmora, "A", Value::string("3")}, {QStringLiteral("\\"), "D", Value::string("y")}}), com::ComError);
    // The change of A was valid and came first, but it must not be applied when a later one in the
    // list fails.
    EXPECT_EQ(s.text(kPelmora, "A"), "2");
}

TEST_F(SettingsStoreTest, WriteLeavesNoTemporaryFiles)
{
    SettingsStore s = store();
    s.setString(kPelmora, "A", "1");
    s.setString(kPelmora, "B", "2");
    // Hidden files are listed too, so a leftover lock or temporary file whose name starts with a
    // dot would also fail the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"machine.ini"});
}

TEST_F(SettingsStoreTest, FailedWriteRaisesWhenTheParentIsAFile)
{
    // A regular file where a folder should be: not even root can create below it.
    writeFile(dir.filePath("blocker"), "x");
    SettingsStore s(dir.filePath("blocker/pelmora/machine.ini"));
    try {
        s.setString(kPelmora, "SharedFolder", "/srv");
        FAIL() << "the write did not fail";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), kRegistryError);
        EXPECT_EQ(e.source(), "Registry");
        EXPECT_TRUE(e.description().contains("is not a folder")) << e.description().toStdString();
    }
    EXPECT_THROW(s.createKey(kPelmora), com::ComError);
    // Reading the same store is still fine.
    EXPECT_EQ(s.text(kPelmora, "SharedFolder", "default"), "default");
}

TEST_F(SettingsStoreTest, FailedWriteRaisesWhenTheFileIsAFolder)
{
    // Here the target itself is the obstacle, while its parent folder is fine.
    QDir(dir.path()).mkdir("machine.ini");
    EXPECT_THROW(store().setNumber(kPelmora, "Logging", 1), com::ComError);
}

TEST_F(SettingsStoreTest, WriteWithoutKeyRaises)
{
    // The key is a single backslash, which has no part that could name a key.
    EXPECT_THROW(store().setString("\\", "A", "1"), com::ComError);
}

// The name becomes part of the test's name, so it may hold only letters and digits. The bytes are
// a QByteArray because one case contains zeros.
struct CorruptCase {
    const char* name;
    QByteArray bytes;
};

class CorruptSettingsFile : public SettingsStoreTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptSettingsFile, GivesDefaultsLogsAndIsNeverOverwritten)
{
    writeFile(path(), GetParam().bytes);
    // Both captures must be in place before the first read, since the damage is reported once and
    // not again on later reads.
    LogCapture log;
    auto appLog = std::make_shared<win32::MemoryLogSink>();
    win32::ScopedAppLogSink scope(appLog);
    const SettingsStore s = store();
    EXPECT_EQ(s.text(kPelmora, "SharedFolder", "default"), "default");
    EXPECT_EQ(s.number(kPelmora, "Logging", 0), 0);
    // Most cases start with a valid section, so a store that kept the part before the bad line
    // would list "Travin Software" here.
    EXPECT_TRUE(s.subKeys("SOFTWARE").isEmpty());
    // ASSERT, not EXPECT: first() on an empty list must not be reached.
    ASSERT_FALSE(LogCapture::lines.isEmpty());
    EXPECT_TRUE(LogCapture::lines.first().startsWith("pelmora.registry: Settings file is damaged"))
        << LogCapture::lines.first().toStdString();
    EXPECT_TRUE(LogCapture::lines.first().contains(path()));
    ASSERT_EQ(appLog->entries().size(), 1u); // once, not once per read
    EXPECT_EQ(appLog->entries()[0].level, win32::LogLevel::Error);
    EXPECT_EQ(appLog->entries()[0].source, "Registry");
    EXPECT_TRUE(appLog->entries()[0].text.contains(path()));

    SettingsStore w = store();
    EXPECT_THROW(w.setString(kPelmora, "SharedFolder", "/srv"), com::ComError);
    EXPECT_EQ(readFile(path()), GetParam().bytes);

    // A program that must not run on defaults asks first and gets the reason with the file.
    const QString why = s.problem();
    EXPECT_TRUE(why.contains(path())) << why.toStdString();
    EXPECT_TRUE(why.startsWith("The settings file cannot be read")) << why.toStdString();
}

// Each case breaks one rule of the format. 0x100000000 is one more than the largest 32-bit number,
// and the last case passes a length so that its zeros do not end the data.
INSTANTIATE_TEST_SUITE_P(
    Files, CorruptSettingsFile,
    ::testing::Values(
        CorruptCase{"ValueBeforeKey", "SharedFolder=sz:/srv\n[SOFTWARE]\n"},
        CorruptCase{"LineWithoutEquals", "[SOFTWARE\\Travin Software\\Pelmora]\nSharedFolder /srv\n"},
        CorruptCase{"BadNumber", "[SOFTWARE\\Travin Software\\Pelmora]\nLogging=dword:12x\n"},
        CorruptCase{"NumberTooLarge", "[SOFTWARE\\Travin Software\\Pelmora]\nLogging=dword:0x100000000\n"},
        CorruptCase{"BadByte", "[SOFTWARE\\Travin Software\\Pelmora]\nBlob=hex:01,2g\n"},
        CorruptCase{"ByteOfThreeDigits", "[SOFTWARE\\Travin Software\\Pelmora]\nBlob=hex:100\n"},
        CorruptCase{"UnclosedKey", "[SOFTWARE\\Travin Software\\Pelmora\nA=1\n"},
        CorruptCase{"NotUtf8", "[SOFTWARE\\Travin Software\\Pelmora]\nA=\xff\xfe\n"},
        CorruptCase{"BinaryData", QByteArray("[SOFTWARE]\nA=1\n\0\0\0garbage", 24)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsPaths, FollowTheEnvironment)
{
    // A null array means the variable was not set. The restore step then removes it again, as
    // putting back an empty text would leave it set.
    const QByteArray oldMachine = qgetenv("PELMORA_MACHINE_SETTINGS");
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("PELMORA_MACHINE_SETTINGS");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    // A system installation takes precedence over the private one.
    EXPECT_EQ(machineSettingsPath(), QFileInfo::exists("/etc/pelmora/machine.ini")
                                         ? QStringLiteral("/etc/pelmora/machine.ini")
                                         : QStringLiteral("/tmp/cfg/pelmora/machine.ini"));
    EXPECT_EQ(privateMachineSettingsPath(), "/tmp/cfg/pelmora/machine.ini");
    EXPECT_EQ(systemMachineSettingsPath(), "/etc/pelmora/machine.ini");
    // The variable now wins over both the system and the private file, whichever of them exists.
    qputenv("PELMORA_MACHINE_SETTINGS", "/tmp/x/machine.ini");
    EXPECT_EQ(machineSettingsPath(), "/tmp/x/machine.ini");
    EXPECT_EQ(SettingsStore::machine().filePath(), "/tmp/x/machine.ini");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(userSettingsPath(), "/tmp/cfg/pelmora/user.ini");
    // A relative folder is ignored and the default below the home folder is used.
    qputenv("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(userSettingsPath(), QDir::homePath() + "/.config/pelmora/user.ini");
    auto restore = [](const char* name, const QByteArray& old) {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    };
    restore("PELMORA_MACHINE_SETTINGS", oldMachine);
    restore("XDG_CONFIG_HOME", oldXdg);
}

} // namespace
