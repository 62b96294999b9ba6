// The restart state machine and the conversion into a new database, with a recording converter
// and with the real one.
#include "config/clsConfig.h"
#include "config/profilekeys.h"
#include "config/tests/configtest.h"
#include "connection/database.h"
#include "convert/Converter.h"
#include "convert/tests/oldrelease.h"

#include <QFileInfo>

using namespace PelmoraConfig;
using configtest::Installation;
using configtest::RecordingConverter;

namespace {

using configtest::linkedDatabase;
using configtest::opens;

// The data-link library's server list: this computer's server only.
int32_t thisComputersServer(const OstrelServers* s)
{
    // The server goes by its socket folder, the same text that the step-order test puts in
    // inst.answering and in the Upgrade line.
    s->Add(s->context, u"/var/run/postgresql");
    return OSTREL_S_OK;
}

// A file that cannot be opened gives an empty array, just as an empty file does. A test that
// compares two results has to make sure first that one of them holds something, or two missing
// files would count as equal.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens the file with the given key and joins the group names in sorted order, so groups Kontor
// and Værksted give "Kontor,Værksted". Callers look for a name with contains, because the database
// may hold other groups too; a search for Kontor is also met by Kontoret.
QString groupsOf(const QString& file, const QString& key)
{
    auto db = configtest::openKeyed(file, key);
    auto rs = db->Connection()->Execute(QStringLiteral("SELECT GroupText FROM T_Groups ORDER BY GroupText"));
    QStringList names;
    for (; !rs->isEOF(); rs->MoveNext())
        names << com::CStr((*rs)(QStringLiteral("GroupText")));
    // The names are already copied into the list, so the connection can be closed before they are
    // joined and returned.
    db->Connection()->Close();
    return names.join(QLatin1Char(','));
}

// Points the shared folder's data link at File (by the file provider, no password).
void linkTo(const QString& link, const QString& file)
{
    // Writes a link through the same Database class that reads it back in the tests. Provider and
    // name have to be set before WriteStorage, which stores the state the object has at that
    // moment.
    auto db = std::make_shared<Velkor::Database>();
    db->setProvider(ado::kJetProvider);
    db->setName(file);
    db->Connection()->setProperty(QStringLiteral("Persist Security Info"), false);
    // WriteStorage gets a local copy, so whatever it does with its argument, the caller's path
    // stays as it was.
    QString name = link;
    db->WriteStorage(name);
}

// Gives each test an installation of its own, a configuration pointed at its shared folder, and a
// converter that counts its runs and can be told to fail. Tests that change files or the link
// behind the configuration replace config with a new object, which then reads the folder as a
// newly started tool would.
class RestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config->setSharedFolder(inst.shared());
        // Cleared after the shared folder is set, so that programs started while the folder was
        // being set up do not count in the tests' expectations.
        inst.record.runs.clear();
    }
    QString file(const QString& name) const { return QDir(inst.shared()).filePath(name); }
    // Reads through config and so shows what this run sees. A test that is about the stored text
    // reads the profile file instead, as the one for a declined line does.
    QString server(const QString& key) const { return config->Profile(key, kServerSection); }
    // The journal of a switch from the file database to its converted copy of 17 October 2002
    // 14:30:05, as the switch leaves it when it is killed midway.
    bool writeSwitchJournal() const
    {
        // Source and Final are the same path here, so the finished switch must end with the
        // converted file under the name the old database had. Old and Converted carry the same
        // time stamp, as one switch gives both names.
        QFile journal(file(QStringLiteral("Pelmora.switch")));
        // The four paths are filled in by one call of arg, which replaces the places in a single
        // pass. A path that itself held a text such as %2 would be left alone, which chained calls
        // would not guarantee.
        const QByteArray text = QStringLiteral("Source=%1\nLegacy=0\nOld=%2\nConverted=%3\nFinal=%1\nLink=%4\n"
                                               "Connection=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1\nEnd=1\n")
                                    .arg(file(kDatabaseFile), file(QStringLiteral("Old.Pelmora.021017.143005.mdb")),
                                         file(QStringLiteral("Pelmora.021017.143005.mdb")), file(kDataLinkFile))
                                    .toUtf8();
        // The written count is compared with the size in UTF-8 bytes, so a short write gives false
        // and the test stops before it relies on half a journal. The file is closed when the local
        // object goes.
        return journal.open(QIODevice::WriteOnly) && journal.write(text) == text.size();
    }

    // Declared first, so it is built before config and recorder and destroyed after them; the
    // folder and the recorded services outlast the objects that use them.
    Installation inst;
    std::shared_ptr<clsConfig> config = std::make_shared<clsConfig>();
    std::shared_ptr<RecordingConverter> recorder = std::make_shared<RecordingConverter>();
};

// The two log lines mark the start and the end of Restart, so the false comes from a pass that
// went through and found nothing, not from one that broke off.
TEST_F(RestartTest, NothingPendingIsFalse)
{
    EXPECT_FALSE(config->Restart(recorder));
    EXPECT_TRUE(inst.log().contains(QStringLiteral("\tRestart:\n")));
    EXPECT_TRUE(inst.log().contains(QStringLiteral("\tRestart: done\n")));
    EXPECT_EQ(recorder->runs, 0);
}

TEST_F(RestartTest, APendingInstallThatIsNotConfirmedIsClearedAndNothingRuns)
{
    config->setProfile(kKeyInstall, kServerSection, QStringLiteral("/opt/setup -q"));
    QString asked;
    config->setInstallPrompt([&](const QString& command) {
        asked = command;
        // An empty answer declines the command. To accept it the prompt gives back the command to
        // run, as the test of the step order does.
        return QString();
    });
    EXPECT_FALSE(config->Restart(recorder));
    EXPECT_EQ(asked, QStringLiteral("/opt/setup -q"));
    // The line is gone after the refusal, so the next start does not find the same command
    // pending.
    EXPECT_EQ(server(kKeyInstall), QString());
    EXPECT_TRUE(inst.record.runs.empty());
}

TEST_F(RestartTest, WhileARestartIsPendingTheNewTargetIsOnlyRecorded)
{
    // State is written with an empty section name, while the pending lines stand in the server
    // section. With this value set, Convert has to put its work off to the next run.
    config->setProfile(kKeyState, QString(), kStateBoot);
    config->Convert(QString(), recorder);
    EXPECT_EQ(recorder->runs, 0);
    EXPECT_NE(config->Progress(), 4);
    // The recorded value is the connection to the new file, whose name comes from the
    // installation's fixed clock: 17 October 2002, 14:30:05 gives 021017.143005.
    const QString recorded = server(kKeyConvert);
    EXPECT_TRUE(recorded.contains(QStringLiteral("Pelmora.021017.143005.mdb"))) << recorded.toStdString();
    EXPECT_FALSE(ado::connectionStringHoldsPassword(recorded));
    // The time-stamped file exists although the converter has not run, so Convert makes the target
    // before it puts the conversion off.
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Pelmora.021017.143005.mdb"))));
}

// The pending line is removed even though Restart ends with an exception. Were it kept, each later
// start would run into the same failing conversion.
TEST_F(RestartTest, AFailingConversionLeavesTheOldDatabaseAndTheLinkAndClearsConvert)
{
    config->setProfile(kKeyConvert, kServerSection, QStringLiteral("DEMO"));
    recorder->fail = true;
    // Read before the run, because the expectation is that the link is unchanged, whatever it
    // named at the start.
    const QString before = linkedDatabase(file(kDataLinkFile));
    EXPECT_THROW(config->Restart(recorder), com::ComError);
    EXPECT_EQ(server(kKeyConvert), QString());
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), before);
    EXPECT_TRUE(opens(file(kDatabaseFile), configtest::kTestPassword));
    EXPECT_NE(config->Progress(), 4);
}

// Unlike the test before, this one calls Convert directly and follows the same configuration
// object through a failure and a second attempt.
TEST_F(RestartTest, AFailedConversionRemovesItsHalfMadeFileAndSaysTheRunCanBeRepeated)
{
    recorder->fail = true;
    const QString before = linkedDatabase(file(kDataLinkFile));
    QString message;
    try {
        config->Convert(QString(), recorder);
    } catch (const com::ComError& e) {
        message = e.description();
    }
    const QString first = file(QStringLiteral("Pelmora.021017.143005.mdb"));
    // The converter wrote into a file beside the time-stamped name, which is gone with its lock.
    EXPECT_TRUE(recorder->convertedInto.contains(first + QStringLiteral(".part"))) << recorder->convertedInto.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot convert\n"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("the installation is as it was"))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("The conversion can be run again."))) << message.toStdString();
    // The pattern asks for a 0 right after the dot, so it catches Pelmora.021017.143005.mdb with
    // its .part and lock files, but not Pelmora.mdb, which has to stay.
    EXPECT_EQ(QDir(inst.shared()).entryList({QStringLiteral("Pelmora.0*")}, QDir::Files), QStringList());
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), before);
    EXPECT_TRUE(opens(file(kDatabaseFile), configtest::kTestPassword));
    // The destination names no file after the failure; otherwise the object would still point at
    // the file that was just removed.
    EXPECT_TRUE(com::CStr(config->Destination()->Property(QStringLiteral("Data Source"))).isEmpty());

    // The next pass, within the same second, converts into a fresh file and completes.
    recorder->fail = false;
    // The same object is used again on purpose: what the failed pass left in it must not stop the
    // second one.
    config->Convert(QString(), recorder);
    // The count includes the failed run, so 2 means one failure and one success.
    EXPECT_EQ(recorder->runs, 2);
    // The converted file took the name Pelmora.mdb in the switch, so nothing is left under its
    // time-stamped name. The journal is gone too, which shows that the switch was finished.
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(opens(file(kDatabaseFile), configtest::kTestPassword));
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), file(kDatabaseFile));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Pelmora.switch"))));
    EXPECT_EQ(config->Progress(), 4);
}

// The clock of the installation stands still, so both conversions compute the same time stamp. The
// second must find another name for its old database, or it would overwrite the one the first set
// aside.
TEST_F(RestartTest, TwoConversionsWithinOneSecondSetTheOldDatabasesAsideUnderFreeNames)
{
    config->Convert(QString(), recorder);
    const QByteArray firstOld = bytesOf(file(QStringLiteral("Old.Pelmora.021017.143005.mdb")));
    // Without this check a missing file would give an empty array here and again below, and the
    // comparison would pass with nothing kept.
    ASSERT_FALSE(firstOld.isEmpty());

    // A new object stands for a second run of the tool, which reads the link that the first
    // conversion wrote.
    config = std::make_shared<clsConfig>();
    config->setSharedFolder(inst.shared());
    EXPECT_NO_THROW(config->Convert(QString(), recorder));
    EXPECT_EQ(recorder->runs, 2);
    EXPECT_EQ(bytesOf(file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))), firstOld);
    // The number goes before the extension: with Old.Pelmora.021017.143005.mdb taken, the next
    // free name is Old.Pelmora.021017.143005-2.mdb.
    EXPECT_TRUE(opens(file(QStringLiteral("Old.Pelmora.021017.143005-2.mdb")), configtest::kTestPassword));
    EXPECT_TRUE(opens(file(kDatabaseFile), configtest::kTestPassword));
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), file(kDatabaseFile));
    EXPECT_EQ(config->Progress(), 4);
}

// Uses the real converter, so the rows counted at the end come from an actual conversion and not
// from a recorded call.
TEST_F(RestartTest, DemoFillsTheNewPelmoraMdbAndSetsTheOldOneAside)
{
    config->setProfile(kKeyConvert, kServerSection, QStringLiteral("DEMO"));
    auto converter = std::make_shared<PelmoraConvert::Converter>();
    // True tells the caller that a pending step was carried out; with nothing pending the result
    // is false.
    EXPECT_TRUE(config->Restart(converter));
    EXPECT_EQ(config->Progress(), 4);
    EXPECT_EQ(server(kKeyConvert), QString());
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))));
    // The new database was made under this name and then renamed to Pelmora.mdb, so a file left
    // here would mean that the switch stopped half way.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Pelmora.021017.143005.mdb"))));
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), file(kDatabaseFile));
    EXPECT_TRUE(opens(file(kDatabaseFile), configtest::kTestPassword));
    auto db = std::make_shared<Velkor::Database>();
    db->setProvider(ado::kJetProvider);
    db->setName(file(kDatabaseFile));
    db->setPassword(configtest::kTestPassword);
    db->Connection()->Open();
    auto rs = db->Connection()->Execute(QStringLiteral("SELECT COUNT(*) AS n FROM T_Names"));
    // More than one name is required, so a database with a single row does not pass as one filled
    // with the demonstration data.
    EXPECT_GT(com::CLng((*rs)(QStringLiteral("n"))), 1);
    db->Connection()->Close();
    EXPECT_FALSE(inst.log().contains(configtest::kTestPassword));
}

TEST_F(RestartTest, PendingStepsRunInOrderAndAnInstallLeavesUpgradeAndConvertPending)
{
    // The database name carries a stamp, 021001.090000, that differs from the clock's
    // 021017.143005. If the conversion step wrote a target of its own over the line, the
    // comparison at the end would show it.
    const QString target = QStringLiteral(
        "Provider=SQLOLEDB.1;Data Source=/var/run/postgresql;Initial Catalog=Pelmora.021001.090000;Persist Security Info=False");
    inst.serverList = &thisComputersServer;
    // The installation step checks that a server of this computer answers. Without this entry it
    // would fail and the later steps would not be reached.
    inst.answering = {QStringLiteral("/var/run/postgresql")};
    config->setProfile(kKeyInstall, kServerSection, QStringLiteral("/opt/pg-setup --quiet"));
    config->setProfile(kKeyUpgrade, kServerSection, QStringLiteral("/var/run/postgresql"));
    config->setProfile(kKeyConvert, kServerSection, target);
    // Giving back the command unchanged confirms it.
    config->setInstallPrompt([](const QString& command) { return command; });
    config->setPendingPrompt([](const QString&) { return true; }); // the upgrade names a server

    EXPECT_TRUE(config->Restart(recorder));
    const QString log = inst.log();
    const auto install = log.indexOf(QStringLiteral("Restart: Installing MSDE..."));
    const auto upgrade = log.indexOf(QStringLiteral("Restart: Upgrading..."));
    const auto convert = log.indexOf(QStringLiteral("Restart: Converting..."));
    // indexOf gives -1 for a text that is not found. Since install is at least 0 and the other two
    // must each be larger than the one before, the three checks prove both that the lines are
    // there and that they come in this order.
    EXPECT_GE(install, 0);
    EXPECT_LT(install, upgrade);
    EXPECT_LT(upgrade, convert);
    ASSERT_EQ(inst.record.runs.size(), 1u);
    EXPECT_EQ(inst.record.runs[0].program, QStringLiteral("/opt/pg-setup"));

    // The installation asks for a new run: the upgrade and the conversion wait for it, unchanged.
    EXPECT_EQ(config->Profile(kKeyState), kStateBoot);
    EXPECT_EQ(server(kKeyInstall), QString());
    EXPECT_EQ(server(kKeyUpgrade), QStringLiteral("/var/run/postgresql"));
    EXPECT_EQ(server(kKeyConvert), target);
    // The log line for converting shows that the step was reached, while the recorder shows that
    // no conversion was done in it.
    EXPECT_EQ(recorder->runs, 0);
    EXPECT_NE(config->Progress(), 4);
}

TEST_F(RestartTest, AFileConversionLeavesTheNewDataKeyedTheOldSetAsideAndALinkWithoutPassword)
{
    {
        auto db = std::make_shared<Velkor::Database>();
        db->setProvider(ado::kJetProvider);
        db->setName(file(kDatabaseFile));
        db->setPassword(configtest::kTestPassword);
        db->Connection()->Open();
        // This row marks the data: it must turn up in the new database and still be in the one set
        // aside.
        db->Connection()->Execute(QStringLiteral("INSERT INTO T_Groups (GroupText) VALUES ('Kontoret')"));
        db->Connection()->Close();
    }
    config->Convert(QString(), std::make_shared<PelmoraConvert::Converter>());

    EXPECT_EQ(config->Progress(), 4);
    EXPECT_TRUE(groupsOf(file(kDatabaseFile), configtest::kTestPassword).contains(QStringLiteral("Kontoret")));
    // A wrong key must be refused. Reading the groups with the right key alone would not show that
    // the new file is protected by it.
    EXPECT_FALSE(opens(file(kDatabaseFile), QStringLiteral("wrong")));
    EXPECT_TRUE(groupsOf(file(QStringLiteral("Old.Pelmora.021017.143005.mdb")), configtest::kTestPassword)
                    .contains(QStringLiteral("Kontoret")));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Pelmora.021017.143005.mdb"))));
    EXPECT_TRUE(QFileInfo::exists(file(kItemLogFile)));
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), file(kDatabaseFile));
    // ReadStorage works on this local path, and the raw bytes are read from the same path
    // afterwards.
    QString link = file(kDataLinkFile);
    auto linked = std::make_shared<Velkor::Database>();
    linked->ReadStorage(link);
    // The link is checked twice, as the connection it gives when read and as the bytes in the
    // file, so a password that the reader leaves out of the connection string would still be
    // noticed in the bytes.
    EXPECT_FALSE(ado::connectionStringHoldsPassword(linked->Connection()->ConnectionString()));
    EXPECT_FALSE(bytesOf(link).contains(configtest::kTestPassword.toLatin1()));
    EXPECT_FALSE(inst.log().contains(configtest::kTestPassword));
}

TEST_F(RestartTest, WhenTheNewDatabaseCannotTakeItsNameTheLinkNamesItsTimeStampedFile)
{
    // The current database has another name, and a file stands where the new one should go.
    ASSERT_TRUE(QFile::rename(file(kDatabaseFile), file(QStringLiteral("Current.mdb"))));
    // The link has to follow the renamed file, or the configuration would not find its current
    // database.
    linkTo(file(kDataLinkFile), file(QStringLiteral("Current.mdb")));
    {
        QFile stray(file(kDatabaseFile));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write("not ours");
    }
    // The object from SetUp took up the folder while Pelmora.mdb was still the current database,
    // so a new one is needed to read the changed link.
    config = std::make_shared<clsConfig>();
    config->setSharedFolder(inst.shared());

    config->Convert(QString(), recorder);
    EXPECT_EQ(recorder->runs, 1);
    // Pelmora.mdb is taken by a file that is not the current database, so the converted file keeps
    // the name it was made under and the link points there.
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), file(QStringLiteral("Pelmora.021017.143005.mdb")));
    EXPECT_TRUE(opens(file(QStringLiteral("Pelmora.021017.143005.mdb")), configtest::kTestPassword));
    // The name of the set-aside file is built from Pelmora, not from the name the database had:
    // Current.mdb becomes Old.Pelmora.021017.143005.mdb.
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Current.mdb"))));
    // The bytes are compared and not just the existence of the file, so replacing or rewriting it
    // would also be noticed.
    EXPECT_EQ(bytesOf(file(kDatabaseFile)), QByteArray("not ours"));
    EXPECT_EQ(config->Progress(), 4);
}

TEST_F(RestartTest, AnOldRelease309FileIsConvertedAndSetAsideUnchanged)
{
    // Writes an old-format database over the one the installation came with, under the same name,
    // so the link needs no change.
    converttest::OldDatabase::release309()
        .row(QStringLiteral("Groups"), {10, "Kontor", 2})
        .row(QStringLiteral("Groups"), {20, "Værksted", 1})
        .write(file(kDatabaseFile));
    // Taken before a new configuration sees the file. Equal bytes at the end show that the old
    // database was neither keyed nor rewritten on the way to its new name.
    const QByteArray old = bytesOf(file(kDatabaseFile));
    config = std::make_shared<clsConfig>();
    config->setSharedFolder(inst.shared());

    config->Convert(QString(), std::make_shared<PelmoraConvert::Converter>());
    EXPECT_EQ(config->Progress(), 4);
    const QString groups = groupsOf(file(kDatabaseFile), configtest::kTestPassword);
    EXPECT_TRUE(groups.contains(QStringLiteral("Kontor")) && groups.contains(QStringLiteral("Værksted")))
        << groups.toStdString();
    EXPECT_EQ(bytesOf(file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))), old);
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), file(kDatabaseFile));
}

// The shared profile can be written by anyone who may write the shared folder: a pending
// conversion runs unasked only when this tool wrote it here and it names a place in the shared
// folder; any other is shown, and one that is not confirmed is dropped.
struct PendingCase {
    // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores.
    const char* name;
    // Selects the way the line gets into the profile: through config, or by a separate profile
    // object that writes the same file.
    bool writtenByTheTool;
    const char* value; // "<shared>" stands for the shared folder
    bool asked;
};

// RestartTest is already a test class, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second Test base.
class PendingLine : public RestartTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingLine, RunsUnaskedOnlyWhenThisToolWroteItForTheSharedFolder)
{
    QString value = QString::fromUtf8(GetParam().value);
    // The folder is known once the installation has been built, which is after the table of cases
    // was written, so its path is put in here.
    value.replace(QStringLiteral("<shared>"), inst.shared());
    if (GetParam().writtenByTheTool) {
        config->setProfile(kKeyConvert, kServerSection, value);
        config->FlushProfile();
    } else {
        // Writes the file without going through config, as another program would. The shared
        // folder was set before that, so Restart has to notice a line that appeared later.
        win32::clsProfile other;
        other.setFilename(file(kProfileFile));
        other.setItem(kKeyConvert, kServerSection, value);
        other.Commit();
    }
    QStringList asked;
    config->setPendingPrompt([&](const QString& line) {
        asked << line;
        // The answer is no in each case. A line that is asked about can therefore not run, and a
        // run shows that no confirmation was needed.
        return false;
    });
    const bool ran = config->Restart(recorder);
    EXPECT_EQ(!asked.isEmpty(), GetParam().asked);
    if (GetParam().asked) {
        // The prompt gets the section, key and value in one line, with the value passed through
        // sanitizeConnectionString. Comparing the whole list also shows that the question was put
        // exactly once.
        EXPECT_EQ(asked, QStringList{QStringLiteral("[SERVER] Convert=") + ado::sanitizeConnectionString(value)});
        EXPECT_FALSE(ran);
        EXPECT_EQ(recorder->runs, 0);
        EXPECT_EQ(server(kKeyConvert), QString()); // declined: dropped
    } else {
        EXPECT_TRUE(ran);
        EXPECT_EQ(recorder->runs, 1);
    }
}

// The DEMO and shared-folder values appear twice with a different writer, so the writer alone
// decides between running and asking. The last two were written by the tool but name a place
// outside the shared folder, and are asked about all the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, PendingLine,
    ::testing::Values(PendingCase{"DemoWrittenHere", true, "DEMO", false},
                      PendingCase{"DemoWrittenByAnother", false, "DEMO", true},
                      PendingCase{"FileInTheSharedFolderWrittenHere", true,
                                  "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<shared>/Pelmora.021001.090000.mdb", false},
                      PendingCase{"FileInTheSharedFolderWrittenByAnother", false,
                                  "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<shared>/Pelmora.021001.090000.mdb", true},
                      PendingCase{"FileElsewhereWrittenHere", true,
                                  "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/elsewhere/Pelmora.mdb", true},
                      PendingCase{"ServerWrittenHere", true,
                                  "Provider=SQLOLEDB.1;Data Source=/var/run/postgresql;Initial Catalog=Pelmora", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Declining drops the line from the file itself, not only from this run's view of it: the file
// read afresh holds no value, and the next run (another tool's, say) is not asked again.
TEST_F(RestartTest, ADeclinedLineIsDroppedFromTheFileAndNotAskedAgain)
{
    const QString value = QStringLiteral("Provider=SQLOLEDB.1;Data Source=/var/run/postgresql;Initial Catalog=Planted");
    {
        // There is no Commit here, so the value has to reach the file by the time the object goes
        // at the end of the block; the one question counted below shows that it did.
        win32::clsProfile other;
        other.setFilename(file(kProfileFile));
        other.setItem(kKeyConvert, kServerSection, value);
    }
    int asked = 0;
    config->setPendingPrompt([&](const QString&) {
        ++asked;
        return false;
    });
    EXPECT_FALSE(config->Restart(recorder));
    EXPECT_EQ(asked, 1);
    // The catalog name Planted occurs in this value alone, so searching the raw text finds a
    // leftover under whatever key it may stand.
    const QString onDisk = QString::fromUtf8(bytesOf(file(kProfileFile)));
    EXPECT_FALSE(onDisk.contains(QStringLiteral("Planted"))) << onDisk.toStdString();
    // The default differs from the expected empty text, so the result tells a key that stands
    // there without a value from a key that is missing.
    EXPECT_EQ(win32::readProfileString(kServerSection, kKeyConvert, QStringLiteral("<none>"), file(kProfileFile)),
              QString());

    auto next = std::make_shared<clsConfig>();
    next->setSharedFolder(inst.shared());
    // Counts in the same variable as the first prompt, so the total staying at 1 means that the
    // second run did not ask.
    next->setPendingPrompt([&](const QString&) {
        ++asked;
        return false;
    });
    EXPECT_FALSE(next->Restart(recorder));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(recorder->runs, 0);
}

TEST_F(RestartTest, WithoutAPromptALineThatMustBeConfirmedIsRefusedNamingIt)
{
    win32::clsProfile other;
    other.setFilename(file(kProfileFile));
    other.setItem(kKeyUpgrade, kServerSection, QStringLiteral("db.example.org"));
    other.Commit();
    try {
        config->Restart(recorder);
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("[SERVER] Upgrade=db.example.org"))) << e.description().toStdString();
    }
    // A refusal for lack of a prompt keeps the line, unlike a declined one: nobody has decided
    // about it yet, and a later run with a prompt can still ask.
    EXPECT_EQ(server(kKeyUpgrade), QStringLiteral("db.example.org"));
    EXPECT_EQ(recorder->runs, 0);
}

// An old installation's data link names its database in Windows form: the tool follows it to
// the file of that name in the shared folder and converts it.
TEST_F(RestartTest, AnOldLinkInWindowsFormMeansTheFileOfThatNameInTheSharedFolder)
{
    converttest::OldDatabase::release309()
        .row(QStringLiteral("Groups"), {10, "Kontor", 2})
        .write(file(kDatabaseFile));
    // The escaped text is F:\Pelmora\Pelmora.mdb, a path that does not exist here; its last part
    // is what leads to the file in the shared folder.
    linkTo(file(kDataLinkFile), QStringLiteral("F:\\Pelmora\\Pelmora.mdb"));
    config = std::make_shared<clsConfig>();
    config->setSharedFolder(inst.shared());
    // Checked before the conversion, because a source that was not found would make the later
    // failure hard to place.
    EXPECT_TRUE(config->Valid(config->Source()));
    config->Convert(QString(), std::make_shared<PelmoraConvert::Converter>());
    EXPECT_EQ(config->Progress(), 4);
    EXPECT_TRUE(groupsOf(file(kDatabaseFile), configtest::kTestPassword).contains(QStringLiteral("Kontor")));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))));
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), file(kDatabaseFile));
}

// A switch that a killed run left half way (the journal written, the old database set aside)
// is completed by the next start of the tool.
TEST_F(RestartTest, AHalfDoneSwitchIsCompletedByTheNextStart)
{
    {
        auto db = std::make_shared<Velkor::Database>();
        db->setProvider(ado::kJetProvider);
        db->setName(file(kDatabaseFile));
        db->setPassword(configtest::kTestPassword);
        db->Connection()->Open();
        db->Connection()->Execute(QStringLiteral("INSERT INTO T_Groups (GroupText) VALUES ('Kontoret')"));
        db->Connection()->Close();
    }
    // The converted file, the old one set aside by hand, and the journal as the switch writes it.
    ASSERT_TRUE(QFile::copy(file(kDatabaseFile), file(QStringLiteral("Pelmora.021017.143005.mdb"))));
    ASSERT_TRUE(QFile::copy(file(kDatabaseFile), file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))));
    // With the source gone and its copy under the Old name, the folder looks as it does between
    // the two renames: the old database is set aside and the new one has not taken its place.
    ASSERT_TRUE(QFile::remove(file(kDatabaseFile)));
    ASSERT_TRUE(writeSwitchJournal());
    config = std::make_shared<clsConfig>();
    // Setting the shared folder is enough to finish the switch; neither Convert nor Restart is
    // called before the results are checked.
    config->setSharedFolder(inst.shared());
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Pelmora.switch"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Pelmora.021017.143005.mdb"))));
    EXPECT_TRUE(groupsOf(file(kDatabaseFile), configtest::kTestPassword).contains(QStringLiteral("Kontoret")));
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), file(kDatabaseFile));
}

// A switch killed before its source was set aside is rolled back: the source may have been
// written since, so the converted copy goes and the source stays in use.
TEST_F(RestartTest, ASwitchKilledBeforeItsSourceWasSetAsideIsRolledBack)
{
    const QString before = linkedDatabase(file(kDataLinkFile));
    // The source stays in place and there is no Old file, which is the difference from the test
    // above. The same journal must therefore lead to the opposite result.
    ASSERT_TRUE(QFile::copy(file(kDatabaseFile), file(QStringLiteral("Pelmora.021017.143005.mdb"))));
    ASSERT_TRUE(writeSwitchJournal());
    config = std::make_shared<clsConfig>();
    config->setSharedFolder(inst.shared());
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Pelmora.switch"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Pelmora.021017.143005.mdb"))));
    // Rolling back must not set the source aside after all, so no Old file may appear.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))));
    EXPECT_TRUE(opens(file(kDatabaseFile), configtest::kTestPassword));
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), before);
}

} // namespace
