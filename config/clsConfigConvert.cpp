// clsConfig's restart state machine and the conversion into a new database.
#include "config/clsConfig.h"

#include "config/modConfig.h"
#include "config/profilekeys.h"
#include "connection/database.h"
#include "convert/Converter.h"
#include "data/Root.h"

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

    if (const QString upgrade = Profile(kKeyUpgrade, kServerSection); !upgrade.isEmpty()) {
        LogInfo(QStringLiteral("Restart: Upgrading..."));
        const TravinLib::ITravinStoragePtr before = m_destination;
        SqlUpgrade(upgrade);
        result = true;
        // Only a database the upgrade made replaces the pending conversion; one that was recorded
        // again (a restart is pending) leaves it as it was.
        if (m_destination && m_destination != before)
            setProfile(kKeyConvert, kServerSection, m_destination->Database()->Connection()->ConnectionString());
    }

    const QString convert = Profile(kKeyConvert, kServerSection);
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
    std::shared_ptr<PelmoraData::Root> root = PelmoraData::Root::create();
    auto db = std::make_shared<Velkor::Database>();
    QString destination = DestString;
    if (destination.isEmpty()) {
        LogInfo(QStringLiteral("Convert: creating target database"));
        m_targetName = FreeFileName(m_localFolder, TimeStampedName(QStringLiteral("Pelmora")));
        CreateJetDatabase(*db, QDir(m_localFolder).filePath(m_targetName + QStringLiteral(".mdb")));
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

    if (Profile(kKeyState).compare(kStateBoot, Qt::CaseInsensitive) == 0) {
        setProfile(kKeyConvert, kServerSection, destination);
        FlushProfile();
        return;
    }

    if (!m_source)
        throw com::ComError(91, kAppTitle, QStringLiteral("The shared folder has not been set."));
    try {
        ConvertStorage(Cnv, Demo);
    } catch (...) {
        // The destination may hold part of the data now: a next pass makes a fresh one and never
        // converts into it again. It stays where it is (a file under its time-stamped name, a
        // server database on its server).
        m_destination.reset();
        throw;
    }
}

void clsConfig::ConvertStorage(const std::shared_ptr<PelmoraConvert::_Convert>& Cnv, bool Demo)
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

    QString oldName = TimeStampedName(QStringLiteral("Old.Pelmora"));
    if (source->Provider().compare(ado::kJetProvider, Qt::CaseInsensitive) == 0) {
        const QString current = com::CStr(source->Connection()->Property(QStringLiteral("Data Source")));
        oldName = FreeFileName(QFileInfo(current).absolutePath(), oldName);
    }
    m_source->setName(oldName);
    m_source->Delete();

    // The new database keeps the installation's key: every client opens it with that password.
    QString link = QDir(m_localFolder).filePath(kDataLinkFile);
    try {
        m_destination->setName(QStringLiteral("Pelmora"));
    } catch (...) {
        // The link then names the new database under the name it has, so no client opens a
        // file that is gone.
        target->WriteStorage(link);
        throw;
    }
    target->WriteStorage(link);
    m_progress = 4;
    FlushProfile();
}

} // namespace PelmoraConfig
