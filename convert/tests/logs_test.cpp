// What the converter and its readers share: the key helper, the kinds' texts, the error raiser,
// the item log's line format and the place of the two logs.
#include "convert/modConvert.h"

#include "data/Root.h"
#include "data/tests/sessiontest.h"
#include "platform/com/comerror.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace PelmoraConvert;

namespace {

// The fields are plain C strings, so the table can be built before any Qt object exists. name
// becomes the last part of the test's name, so it must be unique and made of letters and digits.
struct IdKeyCase {
    const char* name;
    const char* prefix;
    int32_t id;
    const char* key;
};

class IdKeyTable : public ::testing::TestWithParam<IdKeyCase> {};

TEST_P(IdKeyTable, PrefixAndDecimalWithoutSeparator)
{
    EXPECT_EQ(IdKey(QString::fromLatin1(GetParam().prefix), GetParam().id), QString::fromLatin1(GetParam().key));
}

// A negative id keeps its minus sign, so "~" and -1 give "~-1". The lowest id has no positive
// counterpart in 32 bits, so a key built by negating first and adding the sign later would fail on
// this case.
INSTANTIATE_TEST_SUITE_P(Cases, IdKeyTable,
                         ::testing::Values(IdKeyCase{"Group", "G", 12, "G12"}, IdKeyCase{"Negative", "~", -1, "~-1"},
                                           IdKeyCase{"NoPrefix", "", 7, "7"},
                                           IdKeyCase{"Lowest", "N", INT32_MIN, "N-2147483648"}),
                         [](const auto& info) { return std::string(info.param.name); });

// settings is declared before root, so it is constructed first and destroyed last: the root lives
// wholly within the settings' lifetime. Keep that order.
class ConvertTexts : public ::testing::Test {
protected:
    datatest::MachineSettings settings;
    PelmoraData::RootPtr root = PelmoraData::Root::create();
};

TEST_F(ConvertTexts, KindsHaveTheirTextsAndOthersTheEmptyText)
{
    // The position in the list is the kind's number, so kind 4 must give "Resources".
    const QStringList expected{"Properties", "Calendar",      "Group",   "Activities",
                               "Resources",  "Activity-bars", "Accounts"};
    for (int32_t kind = 0; kind <= 6; ++kind)
        EXPECT_EQ(ItemTypeText(root, kind), expected.at(kind)) << kind;
    // -1 and 7 lie just outside the range 0 to 6. QString's comparison treats a null and an empty
    // string as equal, so either result passes.
    for (int32_t kind : {-1, 7, 9})
        EXPECT_EQ(ItemTypeText(root, kind), QString()) << kind;
    // Kind 6 has a text, so the empty result here comes from the null root alone.
    EXPECT_EQ(ItemTypeText(nullptr, 6), QString());
}

TEST_F(ConvertTexts, RaiseAppErrorFillsTextAndSource)
{
    try {
        // 3091 is 0xC13, which is added to 0x80040000 to give 0x80040C13. The expected value is
        // cast because that pattern does not fit a positive int32_t.
        RaiseAppError(root, 3091);
        FAIL();
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040C13u));
        EXPECT_EQ(e.description(), QStringLiteral("Cannot convert database"));
        EXPECT_EQ(e.source(), QStringLiteral("PelmoraConvert"));
    }
    try {
        // 3092 yields an empty description but still raises, and a source passed in replaces the
        // default "PelmoraConvert".
        RaiseAppError(root, 3092, QStringLiteral("clsRel400"));
        FAIL();
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::appErrorNumber(3092));
        EXPECT_EQ(e.description(), QString());
        EXPECT_EQ(e.source(), QStringLiteral("clsRel400"));
    }
}

TEST(ConvertHex, NumbersInTheDigitsOfTheir32BitPattern)
{
    // 4090 is 0xFFA, hence 80040FFA. The digits are upper case and not padded: 76 is 4 * 16 + 12
    // and gives "4C", not "0000004C", while -1 shows all 32 bits set.
    EXPECT_EQ(HexNumber(com::appErrorNumber(4090)), QStringLiteral("80040FFA"));
    EXPECT_EQ(HexNumber(0), QStringLiteral("0"));
    EXPECT_EQ(HexNumber(-1), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(HexNumber(76), QStringLiteral("4C"));
}

TEST_F(ConvertTexts, ItemLogLinesAreFiveTabSeparatedFieldsEndedByCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pelmora.log"));
    {
        // An existing file is put there first, so the comparison of the whole content below also
        // proves that opening the log drops the old lines instead of appending to them.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older run's lines\r\n");
    }
    {
        // The block ends the log's life before the file is read, so the test does not depend on
        // when a line reaches the disk.
        ItemLog log(path);
        log.LogLostItem(root, 3024, 3041, 3051, QString(), QStringLiteral("NAME #12"));
        log.LogLostItem(root, 3026, 3040, 3050, QString(), QStringLiteral("Kontoen \"ænder\""));
        // 9999 has no text here, yet its field stays as an empty one before the first TAB. The
        // empty last value likewise leaves a TAB right before the CR, so the count of fields
        // holds.
        log.LogLostItem(root, 9999, 3040, 3050, QStringLiteral("item"), QString());
    }
    QFile f(path);
    // Opened without QIODevice::Text, so the CR LF pairs are compared byte for byte. The two bytes
    // C3 A6 are the UTF-8 form of æ.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Resources\tNo group\tDeleted\t\tNAME #12\r\n"
                                      "Accounts\tNot specified\tNot specified\t\tKontoen \"\xC3\xA6nder\"\r\n"
                                      "\tNot specified\tNot specified\titem\t\r\n"));
}

// A text holding a line break or a TAB (an activity's text, say) cannot add a line of its own
// or a field: each line stays one item of five fields.
TEST_F(ConvertTexts, ItemLogValuesHaveTheirBreaksTabsAndBackslashesEscaped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pelmora.log"));
    {
        ItemLog log(path);
        // The second value ends in a backslash and the letter n, not in a line break. Doubling the
        // backslash turns it into two backslashes and n, which a reader can tell from the single
        // backslash and n that stand for a real LF.
        log.LogLostItem(root, 3024, 3041, 3051, QStringLiteral("a\tb"),
                        QStringLiteral("Meeting\r\nResources\tNo group\tDeleted\t\tforged\\n"));
        log.LogLostItem(root, 3024, 3041, 3051, QStringLiteral("C:\\Data\\"), QStringLiteral("one\ntwo\rthree"));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_EQ(text, QByteArray("Resources\tNo group\tDeleted\ta\\tb\t"
                               "Meeting\\r\\nResources\\tNo group\\tDeleted\\t\\tforged\\\\n\r\n"
                               "Resources\tNo group\tDeleted\tC:\\\\Data\\\\\tone\\ntwo\\rthree\r\n"));
    // Splitting two lines that end in LF gives three pieces, the last one empty, so mid(0, 2)
    // leaves that one out. Four TABs make five fields.
    for (const QByteArray& line : text.split('\n').mid(0, 2))
        EXPECT_EQ(line.count('\t'), 4) << line.constData();
}

// The item log may be in the shared folder. Whatever another user put under its name, the log
// is refused naming it, at once, and nothing outside the folder is written.
struct PlantedLog {
    const char* name;
    // Puts the obstacle at log, with outside as the second folder it may point into. A plain
    // function pointer is enough because the lambdas capture nothing.
    void (*plant)(const QString& log, const QString& outside);
};

// Returns void because the ASSERT macros need that. A failed assertion leaves only this helper and
// does not stop the calling test. The target need not exist, which the dangling link relies on.
void symlinkTo(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

const PlantedLog kPlantedLogs[] = {
    {"LinkToAnOutsideFile", [](const QString& log, const QString& outside) { symlinkTo(outside + "/mine.txt", log); }},
    {"DanglingLink", [](const QString& log, const QString& outside) { symlinkTo(outside + "/new.txt", log); }},
    {"HardLinkToAnOutsideFile", [](const QString& log, const QString& outside) {
         // A hard link is a regular file in its own right, so a check for symbolic links does not
         // find it. link() needs both names on one file system, as two folders made by
         // QTemporaryDir in the same place are.
         ASSERT_EQ(::link(QFile::encodeName(outside + "/mine.txt").constData(), QFile::encodeName(log).constData()), 0);
     }},
    {"Fifo", [](const QString& log, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0666), 0); }},
    // Not a link to a device of the machine: a write through it, should one slip back in, would
    // reach that device (the tests may run as root).
    {"LinkToAnOutsideFifo", [](const QString& log, const QString& outside) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(outside + "/fifo").constData(), 0666), 0);
         symlinkTo(outside + "/fifo", log);
     }},
};

class PlantedItemLog : public ::testing::TestWithParam<PlantedLog> {};

TEST_P(PlantedItemLog, IsRefusedNamingItAndNothingOutsideIsWritten)
{
    QTemporaryDir shared, outside;
    const QString path = shared.filePath(QStringLiteral("Pelmora.log"));
    const QString mine = outside.filePath(QStringLiteral("mine.txt"));
    {
        // Written and closed before plant runs, since a hard link can only be made to a file that
        // exists.
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("my notes\n");
    }
    GetParam().plant(path, outside.path());
    try {
        // Opening a FIFO for writing normally waits for a reader, and there is none here. A log
        // that simply opened the path would therefore hang the test rather than fail it.
        ItemLog log(path);
        FAIL() << "opened";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), 75);
        EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
    }
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("my notes\n"));
    // A write through the dangling link would create new.txt and lengthen this list. A FIFO is not
    // listed, as QDir counts it under QDir::System and not under QDir::Files.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("mine.txt")});
    EXPECT_FALSE(QFileInfo(outside.filePath(QStringLiteral("fifo"))).isFile()); // still the FIFO, if made
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedItemLog, ::testing::ValuesIn(kPlantedLogs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertLogs, BothLogsLiveInTheStateFolder)
{
    QTemporaryDir dir;
    // The variable belongs to the whole process, so its value is kept and put back at the end for
    // the tests that follow.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", dir.path().toLocal8Bit());
    // The two names differ only in case, so they are two files only where the file system tells
    // case apart.
    EXPECT_EQ(AppLogPath(), dir.path() + QStringLiteral("/pelmora/convert.log"));
    EXPECT_EQ(DefaultItemLogPath(), dir.path() + QStringLiteral("/pelmora/Convert.LOG"));
    // The folder pelmora does not exist yet, so the first call has to create it as well as the
    // file. The second must append, which the count of two lines shows.
    WriteAppLog(QStringLiteral("first"));
    WriteAppLog(QStringLiteral("second"));
    QFile f(AppLogPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(" first")));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(" second")));
    // The user's alone, also where an earlier release made them open to others.
    const auto owner = QFile::ReadOwner | QFile::WriteOwner;
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                        QFile::ExeOther;
    // QFile::permissions also reports flags for the current user, so the mask keeps only those of
    // owner, group and others. The folder needs the owner's execute bit to be entered; the file
    // must not have it.
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("pelmora"))) & (others | owner | QFile::ExeOwner),
              owner | QFile::ExeOwner);
    EXPECT_EQ(QFile::permissions(AppLogPath()) & (others | owner | QFile::ExeOwner), owner);
    // Qt gives owner, user, group and other one hex digit each, so 0x7755 is mode 0755 and 0x6644
    // is 0644. The next write has to take the rights of group and others away again from a folder
    // and file that already exist.
    QFile::setPermissions(dir.filePath(QStringLiteral("pelmora")), QFileDevice::Permissions(0x7755));
    QFile::setPermissions(AppLogPath(), QFileDevice::Permissions(0x6644));
    WriteAppLog(QStringLiteral("third"));
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("pelmora"))) & others, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(AppLogPath()) & others, QFile::Permissions());
    // A relative XDG_STATE_HOME is ignored, as the base directory rules say.
    qputenv("XDG_STATE_HOME", "relative/state");
    // Only the path is asked for here, so nothing is written under the real home folder.
    EXPECT_TRUE(AppLogPath().startsWith(QDir::homePath() + QStringLiteral("/.local/state/pelmora/")));
    qputenv("XDG_STATE_HOME", saved);
}

TEST(ConvertLogs, AnItemLogInAMissingFolderRaisesPathNotFound)
{
    QTemporaryDir dir;
    try {
        ItemLog log(dir.filePath(QStringLiteral("missing/Pelmora.log")));
        FAIL();
    } catch (const com::ComError& e) {
        // The constructor raises this itself. It does not create the missing folder, unlike
        // WriteAppLog with its own.
        EXPECT_EQ(e.number(), 76);
        EXPECT_EQ(e.source(), QStringLiteral("PelmoraConvert"));
    }
}

} // namespace
