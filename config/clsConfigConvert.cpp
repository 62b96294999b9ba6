// clsConfig's restart state machine and the conversion into a new database.
#include "config/clsConfig.h"

#include "config/modConfig.h"
#include "config/profilekeys.h"
#include "connection/database.h"
#include "convert/Converter.h"
#include "data/Root.h"
#include "data/StgMSJET.h"
#include "platform/ado/legacy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace PelmoraConfig {

namespace {

const QString kDemo = QStringLiteral("DEMO");

// Name, or Name with "-2", "-3", ... when Folder already holds a database file of that name: two
// conversions within one second share a time stamp.
QString FreeFileName(const QString& Folder, const QString& Name)
{
    const QDir folder(Folder);
    QString free = Name;
    for (int n = 2; QFileInfo::exists(folder.filePath(free + QStringLiteral(".mdb"))); ++n)
        free = Name + QLatin1Char('-') + QString::number(n);
    return free;
}

} // namespace

bool clsConfig::Restart(const std::shared_ptr<PelmoraConvert::_Convert>& Cnv)
{
    LogInfo(QStringLiteral("Restart:"));
    bool result = false;

    if (const QString install = Profile(kKeyInstall, kServerSection); !install.isEmpty()) {
        // The command comes from the shared profile, which others can write: it runs only as the
        // administrator confirmed it.
        const QString confirmed = m_installPrompt ? m_installPrompt(install) : QString();
        if (confirmed.isEmpty()) {
            setProfile(kKeyInstall, kServerSection, QString());
            LogInfo(QStringLiteral("Restart: the pending installation was not confirmed and is dropped"));
        } else {
            LogInfo(QStringLiteral("Restart: Installing MSDE..."));
            SqlInstall(confirmed);
            result = true;
        }
    }

    // Pending lines come from the shared profile too: each runs only as ConfirmPending allows.
    bool convertConfirmed = false;
    if (const QString upgrade = Profile(kKeyUpgrade, kServerSection); !upgrade.isEmpty() && ConfirmPending(kKeyUpgrade, upgrade)) {
        LogInfo(QStringLiteral("Restart: Upgrading..."));
        const TravinLib::ITravinStoragePtr before = m_destination;
        SqlUpgrade(upgrade);
        result = true;
        // Only a database the upgrade made replaces the pending conversion; one that was recorded
        // again (a restart is pending) leaves it as it was.
        if (m_destination && m_destination != before) {
            setProfile(kKeyConvert, kServerSection, m_destination->Database()->Connection()->ConnectionString());
            convertConfirmed = true; // the database the confirmed upgrade just made
        }
    }

    QString convert = Profile(kKeyConvert, kServerSection);
    if (!convert.isEmpty() && !convertConfirmed && !ConfirmPending(kKeyConvert, convert))
        convert.clear();
    if (convert.compare(kDemo, Qt::CaseInsensitive) == 0) {
        LogInfo(QStringLiteral("Converting demo"));
        ConvertInto(QString(), Cnv, true);
        result = true;
    } else if (!convert.isEmpty()) {
        LogInfo(QStringLiteral("Restart: Converting..."));
        ConvertInto(convert, Cnv, false);
        result = true;
    }

    LogInfo(QStringLiteral("Restart: done"));
    return result;
}

void clsConfig::Convert(const QString& DestString, const std::shared_ptr<PelmoraConvert::_Convert>& Cnv)
{
    ConvertInto(DestString, Cnv, false);
}

void clsConfig::ConvertInto(const QString& DestString, const std::shared_ptr<PelmoraConvert::_Convert>& Cnv,
                            bool Demo)
{
    LogInfo(QStringLiteral("Converting to '") + ado::sanitizeConnectionString(DestString) + QLatin1Char('\''));
    if (!Cnv)
        throw com::ComError(91, kAppTitle, QStringLiteral("There is no converter."));
    const bool boot = Profile(kKeyState).compare(kStateBoot, Qt::CaseInsensitive) == 0;
    std::shared_ptr<PelmoraData::Root> root = PelmoraData::Root::create();
    auto db = std::make_shared<Velkor::Database>();
    QString destination = DestString;
    // A new file is converted into under a name beside its own, held by this run: a run that
    // fails or is killed half way leaves nothing under a database name (the next start removes
    // what a killed run left).
    std::unique_ptr<PelmoraData::CopyBeside> pending;
    if (destination.isEmpty()) {
        LogInfo(QStringLiteral("Convert: creating target database"));
        m_targetName = FreeFileName(m_localFolder, TimeStampedName(QStringLiteral("Pelmora")));
        const QString file = QDir(m_localFolder).filePath(m_targetName + QStringLiteral(".mdb"));
        if (boot) {
            // It waits for the restart under its own name.
            CreateJetDatabase(*db, file);
        } else {
            pending = std::make_unique<PelmoraData::CopyBeside>(file);
            FillFromTemplate(pending->path());
            db->setProvider(ado::kJetProvider);
            db->setName(pending->path());
            db->Connection()->setProperty(QStringLiteral("Persist Security Info"), false);
        }
        destination = db->Connection()->ConnectionString();
    } else {
        db->Connection()->setConnectionString(destination);
    }
    // A new file database is keyed with the installation's password; the server has none.
    db->setPassword(DatabasePassword());
    m_destination = root->Storage(com::Variant(com::ObjectPtr(db)));
    LogInfo(QStringLiteral("Convert: created storage for destination"));
    db.reset();
    root.reset();

    if (boot) {
        setProfile(kKeyConvert, kServerSection, destination);
        FlushProfile();
        return;
    }

    if (!m_source)
        throw com::ComError(91, kAppTitle, QStringLiteral("The shared folder has not been set."));
    // The program's start leaves the folder's copies and switch journal alone meanwhile.
    PelmoraData::SwitchLock folderLock(m_localFolder);
    m_switchStarted = false;
    try {
        ConvertStorage(Cnv, Demo, pending.get());
    } catch (const com::ComError& e) {
        // The destination may hold part of the data now: a next pass makes a fresh one and never
        // converts into it again.
        m_destination.reset();
        pending.reset(); // the half-made file goes
        throw com::ComError(e.number(), e.source(), FailureText(e.description(), !DestString.isEmpty()));
    } catch (...) {
        m_destination.reset();
        pending.reset();
        throw;
    }
}

QString clsConfig::FailureText(const QString& What, bool ServerDestination) const
{
    if (m_switchStarted)
        return What + QStringLiteral("\nThe switch to the converted database did not finish. It is completed at the "
                                     "next start of this tool or of Pelmora.");
    QString text = What + QStringLiteral("\nThe conversion did not finish, and the installation is as it was: the data "
                                         "link still names the database it named, which stays in use.");
    if (ServerDestination)
        text += QStringLiteral(" The database on the server holds part of the data; remove it or name another one.");
    else
        text += QStringLiteral(" The half-made database was removed.");
    return text + QStringLiteral(" The conversion can be run again.");
}

void clsConfig::ConvertStorage(const std::shared_ptr<PelmoraConvert::_Convert>& Cnv, bool Demo,
                               PelmoraData::CopyBeside* Pending)
{
    const std::shared_ptr<Velkor::Database> source = m_source->Database();
    const std::shared_ptr<Velkor::Database> target = m_destination->Database();
    LogInfo(QStringLiteral("Convert: src = ") + ado::sanitizeConnectionString(source->Connection()->ConnectionString()));
    LogInfo(QStringLiteral("Convert: dst = ") + ado::sanitizeConnectionString(target->Connection()->ConnectionString()));
    setProfile(kKeyConvert, kServerSection, QString());

    // Demonstration data: the converter's source names no database.
    Cnv->setSource(Demo ? std::make_shared<Velkor::Database>() : source);
    Cnv->setDestination(target);
    Cnv->setLogFile(QDir(m_localFolder).filePath(kItemLogFile));
    Cnv->Convert();
    Cnv->setSource(nullptr);
    Cnv->setDestination(nullptr);
    QCoreApplication::processEvents();

    // The switch: the old database set aside, the new one under the standard name, the link
    // naming it. Its journal lets the next start complete it after a kill.
    PelmoraData::DatabaseSwitch change;
    change.link = QDir(m_localFolder).filePath(kDataLinkFile);
    QString oldName = TimeStampedName(QStringLiteral("Old.Pelmora"));
    const auto isFile = [](const Velkor::Database& db) {
        return db.Provider().compare(ado::kJetProvider, Qt::CaseInsensitive) == 0;
    };
    if (isFile(*source)) {
        const QString current =
            QFileInfo(com::CStr(source->Connection()->Property(QStringLiteral("Data Source")))).absoluteFilePath();
        oldName = FreeFileName(QFileInfo(current).absolutePath(), oldName);
        change.source = current;
        change.legacy = ado::isLegacyJetFile(current);
        change.old = QFileInfo(current).absoluteDir().filePath(oldName + QStringLiteral(".mdb"));
    } else {
        // A server database is set aside by its storage, before anything else changes.
        m_source->setName(oldName);
        m_source->Delete();
    }

    auto named = std::make_shared<Velkor::Database>();
    named->Connection()->setConnectionString(target->Connection()->ConnectionString());
    if (isFile(*target)) {
        QString converted = com::CStr(target->Connection()->Property(QStringLiteral("Data Source")));
        if (Pending) {
            // Whole now: it takes its time-stamped name.
            converted = QDir(m_localFolder).filePath(m_targetName + QStringLiteral(".mdb"));
            if (!Pending->putInPlace(false))
                throw com::ComError(58, kAppTitle, QStringLiteral("File already exists: %1").arg(converted));
        }
        change.converted = QFileInfo(converted).absoluteFilePath();
        // The standard name, unless a file other than the old database holds it: the link then
        // names the new database under the name it has.
        const QString standard = QFileInfo(converted).absoluteDir().filePath(kDatabaseFile);
        const bool free = !QFileInfo::exists(standard) ||
                          (!change.source.isEmpty() && QFileInfo(standard).canonicalFilePath() ==
                                                           QFileInfo(change.source).canonicalFilePath());
        change.final = free ? standard : change.converted;
        named->setName(change.final);
    }
    change.connection = ado::sanitizeConnectionString(named->Connection()->ConnectionString());
    m_destination.reset();
    m_switchStarted = true;
    PelmoraData::RunDatabaseSwitch(change);
    m_switchStarted = false;
    if (!change.source.isEmpty())
        source->setName(change.old);
    m_progress = 4;
    FlushProfile();
}

} // namespace PelmoraConfig
