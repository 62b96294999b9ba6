// --apply in process, in a temporary home whose machine settings resolve to the private file:
// the private-installation defaults, the loading steps, and the conversion of an installation
// that holds data.
#include "config/apply.h"
#include "config/clsConfig.h"
#include "config/profilekeys.h"
#include "config/tests/configtest.h"
#include "connection/database.h"
#include "data/schema/schema.h"
#include "convert/Converter.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace PelmoraConfig;
using configtest::Installation;
using configtest::RecordingConverter;
using configtest::kInstallationKey;
using configtest::ScopedEnv;

namespace {

using configtest::linkedDatabase;

// Gives the nine permission bits. The failure value 0xFFFF lies outside them, so a missing file
// cannot pass for any expected mode.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
}

// A file that cannot be opened gives an empty array, the same as an empty file; tests that need
// the difference check for existence too.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using configtest::openKeyed;

// Tries the key by opening the database and closing it again. Only a ComError counts as "does not
// open"; other exceptions reach the test.
bool opens(const QString& file, const QString& key)
{
    try {
        openKeyed(file, key)->Connection()->Close();
        return true;
    } catch (const com::ComError&) {
        return false;
    }
}

// Returns the group names sorted and joined by commas, and closes the connection so that a later
// run finds the file unused by the test.
QString groupsOf(const QString& file, const QString& key)
{
    auto db = openKeyed(file, key);
    auto rs = db->Connection()->Execute(QStringLiteral("SELECT GroupText FROM T_Groups ORDER BY GroupText"));
    QStringList names;
    for (; !rs->isEOF(); rs->MoveNext())
        names << com::CStr((*rs)(QStringLiteral("GroupText")));
    db->Connection()->Close();
    return names.join(QLatin1Char(','));
}

// The link's own connection string (it never holds a password).
QString linkText(const QString& link)
{
    auto db = std::make_shared<Velkor::Database>();
    QString name = link;
    db->ReadStorage(name);
    return db->Connection()->ConnectionString();
}

// Runs ApplyWithDefaults inside the test process, with the settings file and data folder placed
// under the temporary home by environment variables. A test usually calls apply() first to build
// an installation, disturbs it, calls apply() again and then looks at files, settings, output and
// the recording converter. The helpers compute their paths from inst, so they agree with what the
// variables tell the code under test.
class ApplyTest : public ::testing::Test {
protected:
    QString home(const QString& name = QString()) const { return inst.path(QStringLiteral("home/") + name); }
    QString settings() const { return home(QStringLiteral(".config/pelmora/machine.ini")); }
    QString shared(const QString& name = QString()) const
    {
        return home(QStringLiteral(".local/share/pelmora/shared/") + name);
    }
    // Makes a new store object on each call, so a test does not carry one across a run that
    // changes the file.
    registry::SettingsStore store() const { return registry::SettingsStore(settings()); }
    QString key() const { return store().text(kInstallationKey, QStringLiteral("DatabasePassword")); }
    PrivatePaths paths() const { return PrivatePaths::fromEnvironment(); }

    // Runs --apply; a run that ends through EndProgram gives its status and sets ended.
    int apply(bool firstStart = false, bool yes = false)
    {
        // Cleared on each call, so out, err and ended describe the latest run alone.
        out.clear();
        err.clear();
        ended = false;
        ApplyOptions o;
        o.firstStartOnly = firstStart;
        o.yes = yes;
        o.info = [this](const QString& t) { out << t; };
        o.error = [this](const QString& t) { err << t; };
        // A null converter leaves the option as ApplyOptions made it, which is how a test gets the
        // real converter.
        if (converter)
            o.createConverter = converter;
        try {
            return ApplyWithDefaults(o);
        } catch (const ProgramEnded& e) {
            // Both ways out can give the same status, so tests check ended to tell a normal return
            // from an end through EndProgram.
            ended = true;
            return e.status;
        }
    }

    // Every file under the home with its contents and time.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        // Hidden must be asked for, or the walk would miss .config and .local, where the settings
        // and the shared folder lie.
        QDirIterator it(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            // The time in milliseconds is appended to the bytes, so a file rewritten with the same
            // contents at another time also counts as a change.
            files.insert(f, contents(f) + QByteArray::number(QFileInfo(f).lastModified().toMSecsSinceEpoch()));
        }
        return files;
    }

    // Must stay ahead of machine and data: members are initialised in the order of declaration,
    // and both call helpers that use inst.
    Installation inst;
    ScopedEnv machine{"PELMORA_MACHINE_SETTINGS", settings()};
    ScopedEnv data{"XDG_DATA_HOME", home(QStringLiteral(".local/share"))};
    std::shared_ptr<RecordingConverter> recorder = std::make_shared<RecordingConverter>();
    // Called when a converter is wanted, not when the fixture is built, so a test can put in its
    // own function that notes the call, throws or returns something else.
    std::function<std::shared_ptr<PelmoraConvert::_Convert>()> converter = [this] { return recorder; };
    QStringList out, err;
    bool ended = false;
};

TEST_F(ApplyTest, AFreshMachineGetsAPrivateInstallationAndNothingIsConverted)
{
    ASSERT_EQ(apply(), 0) << err.join('\n').toStdString();
    EXPECT_FALSE(ended);
    EXPECT_TRUE(err.isEmpty()) << err.join('\n').toStdString();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(out.first().startsWith(QStringLiteral("Prepared a private installation"))) << out.first().toStdString();
    EXPECT_TRUE(out.last().contains(QStringLiteral("nothing to convert"))) << out.last().toStdString();

    EXPECT_EQ(modeOf(home(QStringLiteral(".config/pelmora"))), 0700u);
    EXPECT_EQ(modeOf(shared()), 0700u);
    EXPECT_EQ(modeOf(settings()), 0600u);
    const QString k = key();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(k).hasMatch()); // 256 bits
    EXPECT_EQ(store().text(kInstallationKey, QStringLiteral("SharedFolder")), paths().sharedFolder);
    // The fallback 7 differs from the expected 0, so a Share value that was never written fails
    // the check.
    EXPECT_EQ(store().number(kInstallationKey, QStringLiteral("Share"), 7), 0);

    // A keyed database from the template, a link that names it without a password, the profile.
    EXPECT_TRUE(opens(shared(kDatabaseFile), k));
    // Shows that the file really is keyed; without this the check above could pass on a database
    // that opens with any key.
    EXPECT_FALSE(opens(shared(kDatabaseFile), QStringLiteral("wrong")));
    EXPECT_EQ(linkedDatabase(shared(kDataLinkFile)), QDir::cleanPath(shared(kDatabaseFile)));
    EXPECT_FALSE(ado::connectionStringHoldsPassword(linkText(shared(kDataLinkFile))));
    win32::clsProfile profile;
    profile.setFilename(shared(kProfileFile));
    EXPECT_EQ(profile.Item(kKeyLocalFolder, kServerSection), QDir::cleanPath(shared()));
    EXPECT_EQ(profile.Item(kKeySharedFolder, kServerSection), QDir::cleanPath(shared()));
    EXPECT_EQ(profile.Item(kKeyState, ComputerName()), kStateDone);
    EXPECT_EQ(profile.Item(kKeyMachine, kServerSection), ComputerName());

    // Not shared, nothing converted, nothing started, the key only in the settings file.
    EXPECT_TRUE(inst.record.runs.empty());
    EXPECT_EQ(recorder->runs, 0);
    EXPECT_TRUE(inst.record.opened.empty());
    // The three are the database, the data link and the profile; a temporary or backup file left
    // behind would raise the count.
    EXPECT_EQ(QDir(shared()).entryList(QDir::Files).size(), 3) << QDir(shared()).entryList(QDir::Files).join(' ').toStdString();
    const auto files = snapshot();
    // Looks for the key as plain text in the bytes of all files under the home except the settings
    // file, the database included.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (it.key() != settings()) {
            EXPECT_FALSE(it.value().contains(k.toLatin1())) << it.key().toStdString();
        }
    EXPECT_FALSE(inst.log().contains(k));
    EXPECT_FALSE((out + err).join('\n').contains(k));
}

TEST_F(ApplyTest, TheStartScriptsRunChangesNothingOnAReadyInstallation)
{
    ASSERT_EQ(apply(), 0);
    // Taken after the first run, so the comparison at the end covers contents and times of a
    // finished installation.
    const auto before = snapshot();
    bool made = false;
    // Notes that it was asked at all: a ready installation must not even lead to a converter being
    // created.
    converter = [&made]() -> std::shared_ptr<PelmoraConvert::_Convert> {
        made = true;
        return nullptr;
    };
    EXPECT_EQ(apply(true), 0);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(made);
    EXPECT_TRUE(out.isEmpty() && err.isEmpty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ApplyTest, AnExplicitApplyConvertsAnInstallationThatHoldsData)
{
    converter = nullptr; // the real one, by its identifier
    ASSERT_EQ(apply(), 0);
    const QString k = key();
    {
        // The block closes the test's own connection before the next run, which replaces this
        // database file.
        auto db = openKeyed(shared(kDatabaseFile), k);
        db->Connection()->Execute(QStringLiteral("INSERT INTO T_Groups (GroupText) VALUES ('Kontoret')"));
        db->Connection()->Close();
    }

    EXPECT_EQ(apply(), 0) << err.join('\n').toStdString();
    // A conversion ends the run through EndProgram with status 0, unlike the first run, which
    // returns.
    EXPECT_TRUE(ended);
    EXPECT_TRUE(err.isEmpty()) << err.join('\n').toStdString();
    // This line comes from the converter's progress, so it shows that the real one ran and that
    // its text reached the info callback.
    EXPECT_TRUE(out.contains(QStringLiteral("Reading groups"))) << out.join('\n').toStdString();
    EXPECT_EQ(out.last(), AppText(2320));
    EXPECT_TRUE(inst.record.opened.empty()); // the main program is not started

    EXPECT_TRUE(groupsOf(shared(kDatabaseFile), k).contains(QStringLiteral("Kontoret")));
    // The database from before the conversion stays beside the new one; the name is matched whole,
    // digits included.
    EXPECT_TRUE(QFileInfo::exists(shared(QStringLiteral("Old.Pelmora.021017.143005.mdb"))));
    EXPECT_TRUE(QFileInfo::exists(shared(kItemLogFile)));
    EXPECT_EQ(linkedDatabase(shared(kDataLinkFile)), QDir::cleanPath(shared(kDatabaseFile)));
    EXPECT_FALSE(ado::connectionStringHoldsPassword(linkText(shared(kDataLinkFile))));
    // The key in the settings is the same as before, so the link and the converted database still
    // fit together.
    EXPECT_EQ(key(), k);
}

// Each case stops a run after one of its steps; the next run completes it with the same key.
struct Interruption {
    const char* name;
    bool sharedFolderWritten;
};

class InterruptedApply : public ApplyTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedApply, IsCompletedWithTheSameKey)
{
    // A complete run is made first and its later results are then taken away, which leaves the
    // same state as a run stopped early.
    ASSERT_EQ(apply(), 0);
    const QString k = key();
    // Stopped after the key: the SharedFolder value goes as well. Stopped one step later: it
    // stays, and just the link and the database are missing.
    if (!GetParam().sharedFolderWritten)
        store().deleteValue(kInstallationKey, QStringLiteral("SharedFolder"));
    QFile::remove(shared(kDataLinkFile));
    QFile::remove(shared(kDatabaseFile));

    ASSERT_EQ(apply(true), 0) << err.join('\n').toStdString();
    // A new key here would shut out a database already made with the old one.
    EXPECT_EQ(key(), k);
    EXPECT_TRUE(opens(shared(kDatabaseFile), k));
    EXPECT_EQ(linkedDatabase(shared(kDataLinkFile)), QDir::cleanPath(shared(kDatabaseFile)));
    EXPECT_EQ(store().text(kInstallationKey, QStringLiteral("SharedFolder")), paths().sharedFolder);
    EXPECT_EQ(recorder->runs, 0);
    // Again the database, the link and the profile: completing the run leaves no set-aside copy,
    // as there was no database file to set aside.
    EXPECT_EQ(QDir(shared()).entryList(QDir::Files).size(), 3);
}

// The last argument names the cases, giving for example
// Steps/InterruptedApply.IsCompletedWithTheSameKey/AfterTheKey. GoogleTest wants such names unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Steps, InterruptedApply,
                         ::testing::Values(Interruption{"AfterTheKey", false}, Interruption{"AfterTheSharedFolder", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplyTest, ALeftoverDatabaseIsSetAsideNeverDeleted)
{
    ASSERT_TRUE(QDir().mkpath(shared()));
    // A database without any settings for it, made with a key the run cannot know. The folder has
    // to exist before the file is made in it.
    PelmoraData::Schema::createFromTemplate(QStringLiteral(PELMORA_EMPTY_TEMPLATE), shared(kDatabaseFile),
                                            QStringLiteral("another key"));
    const QByteArray old = contents(shared(kDatabaseFile));

    ASSERT_EQ(apply(true), 0) << err.join('\n').toStdString();
    // The file at the usual place is the new one, since the key now in the settings opens it.
    EXPECT_TRUE(opens(shared(kDatabaseFile), key()));
    const QStringList aside = QDir(shared()).entryList({QStringLiteral("Pelmora.mdb.*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The set-aside name is the old one with a dot, eight digits, a hyphen and six digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pelmora\\.mdb\\.\\d{8}-\\d{6}$")).match(aside[0]).hasMatch())
        << aside[0].toStdString();
    // Compared byte for byte with the copy read before the run, so the old file was moved and not
    // rewritten.
    EXPECT_EQ(contents(shared(aside[0])), old);
    EXPECT_EQ(recorder->runs, 0); // a new database from the template: nothing to carry over
}

TEST_F(ApplyTest, WiderModesAreNarrowedBeforeTheKeyIsWrittenAndOtherSettingsStay)
{
    const QString config = QFileInfo(settings()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0755), 0);
    // Writing the values creates the settings file, so the modes can be widened afterwards; the
    // run must bring 0755 to 0700 and 0644 to 0600.
    store().setNumber(kInstallationKey, QStringLiteral("Logging"), 2);
    store().setNumber(kInstallationKey, QStringLiteral("Share"), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(settings()).constData(), 0644), 0);
    ASSERT_EQ(apply(true), 0) << err.join('\n').toStdString();
    EXPECT_EQ(modeOf(config), 0700u);
    EXPECT_EQ(modeOf(settings()), 0600u);
    // The value 2 was stored before the run, so the run adds its settings to the file and does not
    // start a new one.
    EXPECT_EQ(store().number(kInstallationKey, QStringLiteral("Logging")), 2);
}

TEST_F(ApplyTest, OnlyThePrivateFileWithoutADataLinkGetsTheDefaults)
{
    PrivatePaths p = paths();
    EXPECT_TRUE(NeedsPrivateDefaults(p));
    // The private path however written is still the private one.
    p.settings = home(QStringLiteral(".config/pelmora/../pelmora/machine.ini"));
    EXPECT_TRUE(NeedsPrivateDefaults(p));
    // An explicit or system installation is left alone, and the start script's run ends at once.
    p.settings = inst.path(QStringLiteral("etc/machine.ini"));
    EXPECT_FALSE(NeedsPrivateDefaults(p));
    {
        // The override lasts for this block, so that paths() further down resolves to the private
        // file again.
        ScopedEnv elsewhere("PELMORA_MACHINE_SETTINGS", p.settings);
        EXPECT_EQ(apply(true), 0);
        // The settings path used here lies outside the home, so an empty snapshot means that the
        // run made no file under it.
        EXPECT_TRUE(snapshot().isEmpty());
    }
    // A shared folder whose data link names a database is an installation; a link that names
    // none is what a run stopped half way left, and is made again.
    QTemporaryDir other;
    QString link = QDir(other.path()).filePath(kDataLinkFile);
    {
        QFile empty(link);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    // Sends the private settings to a folder that holds an empty link file, which does not yet
    // count as an installation.
    store().setString(kInstallationKey, QStringLiteral("SharedFolder"), other.path());
    EXPECT_TRUE(NeedsPrivateDefaults(paths()));
    auto db = std::make_shared<Velkor::Database>();
    db->setProvider(ado::kJetProvider);
    db->setName(QDir(other.path()).filePath(kDatabaseFile));
    // Writes over the empty link. No database file is opened here: a link that names one is enough
    // to end the need for defaults.
    db->WriteStorage(link);
    EXPECT_FALSE(NeedsPrivateDefaults(paths()));
}

TEST_F(ApplyTest, ALinkWhoseDatabaseHasGoneIsNeverReplacedByAnEmptyDatabase)
{
    ASSERT_EQ(apply(), 0);
    ASSERT_TRUE(QFile::remove(shared(kDatabaseFile)));
    // Taken after the database was removed, so the missing file is part of the state the next run
    // has to leave alone.
    const auto before = snapshot();
    EXPECT_EQ(apply(true), 0);
    EXPECT_EQ(snapshot(), before);

    // The same state under an explicit run is an error: status 1 and one message, returned without
    // EndProgram, and still no new database.
    EXPECT_EQ(apply(), 1);
    EXPECT_FALSE(ended);
    ASSERT_EQ(err.size(), 1);
    EXPECT_TRUE(err[0].startsWith(AppText(2091))) << err[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(shared(kDatabaseFile)));
    EXPECT_EQ(recorder->runs, 0);
}

TEST_F(ApplyTest, FailuresEndWithStatusOneAndAClearMessage)
{
    // A damaged settings file is named and left as it is.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings()).absolutePath()));
    {
        QFile f(settings());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a settings line\n");
    }
    EXPECT_EQ(apply(true), 1);
    ASSERT_EQ(err.size(), 1);
    EXPECT_TRUE(err[0].contains(settings())) << err[0].toStdString();
    // The run may not repair or replace the file, since it could hold settings that someone can
    // still rescue by hand.
    EXPECT_EQ(contents(settings()), QByteArray("not a settings line\n"));
    // Removed so that the next case fails for its own reason and not because of the damaged file.
    QFile::remove(settings());

    // A home in memory: 2290, and no database.
    inst.driveType = DriveRemovable;
    EXPECT_EQ(apply(true), 1);
    ASSERT_EQ(err.size(), 1);
    EXPECT_EQ(err[0], AppText(2290));
    EXPECT_FALSE(QFileInfo::exists(shared(kDatabaseFile)));

    // A converter that cannot be created is reported before anything runs.
    inst.driveType = DriveFixed;
    // Throws as a failed creation by identifier would. Just the description is expected as the
    // message, without number or source.
    converter = []() -> std::shared_ptr<PelmoraConvert::_Convert> {
        throw com::ComError(429, QStringLiteral("PelmoraConvert.Convert"), QStringLiteral("ActiveX component can't create object"));
    };
    EXPECT_EQ(apply(), 1);
    ASSERT_EQ(err.size(), 1);
    EXPECT_EQ(err[0], QStringLiteral("ActiveX component can't create object"));
    EXPECT_FALSE(ended);
}

TEST_F(ApplyTest, AnErrorBoxOnTheWayEndsTheRunWithStatusOne)
{
    inst.version = std::nullopt; // the tool cannot start without the system's version
    EXPECT_EQ(apply(), 1);
    EXPECT_TRUE(ended);
    // The text of the error box arrives through the error callback, so a run without a window
    // still says why it ended.
    EXPECT_EQ(err, QStringList{QStringLiteral("Cannot obtain Windows version.")});
    // Exactly one exit with status 1 is recorded, matching the status that apply() took from the
    // exception.
    EXPECT_EQ(inst.record.exits, std::vector<int>{1});
}

TEST_F(ApplyTest, PendingStepsRunWhileLoadingAndEndTheRun)
{
    ASSERT_EQ(apply(), 0);
    win32::clsProfile profile;
    profile.setFilename(shared(kProfileFile));
    // Lines another writer of the shared folder left: nothing here wrote them.
    profile.setItem(kKeyConvert, kServerSection, QStringLiteral("DEMO"));
    profile.setItem(kKeyInstall, kServerSection, QStringLiteral("/opt/pg-setup --quiet"));
    // Written to the file before the run, which has to find both lines there.
    profile.Commit();

    // Refused, naming the line, unless the run is told --yes.
    EXPECT_EQ(apply(), 1);
    // The refusal comes back as a plain return with one message, before any converter runs, and
    // the Convert line is still in the profile afterwards.
    EXPECT_FALSE(ended);
    ASSERT_EQ(err.size(), 1);
    EXPECT_TRUE(err[0].contains(QStringLiteral("[SERVER] Convert=DEMO"))) << err[0].toStdString();
    EXPECT_TRUE(err[0].contains(QStringLiteral("--yes"))) << err[0].toStdString();
    EXPECT_EQ(recorder->runs, 0);
    profile.setFilename(shared(kProfileFile));
    EXPECT_EQ(profile.Item(kKeyConvert, kServerSection), QStringLiteral("DEMO"));

    EXPECT_EQ(apply(false, true), 0) << err.join('\n').toStdString();
    EXPECT_TRUE(ended);
    EXPECT_EQ(recorder->runs, 1);
    // A demonstration has no source database, so the text handed to the converter names no data
    // source.
    EXPECT_FALSE(recorder->convertedFrom.contains(QStringLiteral("Data Source"))) // demonstration
        << recorder->convertedFrom.toStdString();
    EXPECT_TRUE(inst.record.runs.empty()); // a pending setup command is never run unconfirmed
    EXPECT_EQ(out.last(), AppText(2320));
    // The file is named again so that the checks see what the run left; the object still held the
    // two lines set above.
    profile.setFilename(shared(kProfileFile));
    // The setup command was not run, yet its line is gone, so a later start does not meet it
    // again.
    EXPECT_EQ(profile.Item(kKeyInstall, kServerSection), QString());
    EXPECT_EQ(profile.Item(kKeyConvert, kServerSection), QString());
}

TEST_F(ApplyTest, ACurrentDatabasesMessagesSurviveItsConversion)
{
    converter = nullptr; // the real one
    ASSERT_EQ(apply(), 0);
    const QString k = key();
    {
        auto db = openKeyed(shared(kDatabaseFile), k);
        // One row goes into each table, so a table that the conversion forgets shows up as 0 in
        // the counts below.
        db->Connection()->Execute(QStringLiteral("INSERT INTO T_Messages (MsgTo, MsgFrom, MsgText) VALUES (1, 1, 'Ring tilbage')"));
        db->Connection()->Execute(QStringLiteral("INSERT INTO T_NameInfo (InfoName, InfoTag, InfoValue) VALUES (1, 'Telefon', '1234')"));
        db->Connection()->Close();
    }
    EXPECT_EQ(apply(), 0) << err.join('\n').toStdString();
    auto db = openKeyed(shared(kDatabaseFile), k);
    // Joins both counts into one text, so a single comparison covers both tables: "1/0" would mean
    // that the name details were lost.
    auto rs = db->Connection()->Execute(QStringLiteral("SELECT (SELECT COUNT(*) FROM T_Messages) || '/' || (SELECT COUNT(*) FROM T_NameInfo) AS n"));
    EXPECT_EQ(com::CStr((*rs)(QStringLiteral("n"))), QStringLiteral("1/1"));
    db->Connection()->Close();
}

} // namespace
