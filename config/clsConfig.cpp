#include "config/clsConfig.h"

#include "common/clock.h"
#include "common/format.h"
#include "config/formattext.h"
#include "config/modConfig.h"
#include "config/profilekeys.h"
#include "connection/database.h"
#include "data/Registry.h"
#include "data/Root.h"
#include "data/StgMSJET.h"
#include "data/resources/resources.h"
#include "data/schema/schema.h"
#include "forms/msgbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <grp.h>
#include <unistd.h>
#include <vector>

namespace PelmoraConfig {

namespace {

const QString kDataSource = QStringLiteral("Data Source");
const QString kPersistSecurityInfo = QStringLiteral("Persist Security Info");
// The tool's own resources: the empty-database template, custom resource DATABASE/DB_EMPTY.
const QString kOwnResourceRoot = QStringLiteral(":/PelmoraConfig");
constexpr int32_t kPathFileAccessError = 75;

// The connection names no database: its "Data Source" is empty (a new Database already names
// its provider, so its connection string is never empty).
bool namesNoDatabase(const Velkor::Database& Db)
{
    try {
        const com::Variant source = Db.Connection()->Property(kDataSource);
        return source.isNothingLike() || com::CStr(source).trimmed().isEmpty();
    } catch (const com::ComError&) {
        return true;
    }
}

// Whether the machine settings let the tool share the shared folder (Share: 0 never).
bool shareWanted()
{
    PelmoraData::Registry settings;
    const com::Variant share = settings.Value(kSettingShare);
    if (share.isNothingLike())
        return true;
    try {
        return com::CLng(share) != 0;
    } catch (const com::ComError&) {
        return true;
    }
}

ado::ConnectionPtr connectionOf(const TravinLib::ITravinStoragePtr& storage)
{
    if (storage) {
        if (auto db = storage->Database())
            return db->Connection();
    }
    return std::make_shared<ado::Connection>();
}

} // namespace

clsConfig::clsConfig()
{
    m_progress = 0;
    {
        std::shared_ptr<PelmoraData::Root> root = PelmoraData::Root::create();
        SetTexts(root->Resources(0));
    }
    const std::optional<VersionRecord> version = services().version();
    if (!version) {
        forms::MsgBox(QStringLiteral("Cannot obtain Windows version."), forms::vbCritical, QStringLiteral("ERROR"));
        EndProgram();
    }
    m_version = *version;
    m_usersGroup = BuiltinUsersName();
}

clsConfig::~clsConfig()
{
    try {
        FlushProfile();
    } catch (...) {
    }
    for (const auto& storage : {m_source, m_destination}) {
        if (!storage)
            continue;
        try {
            storage->setExclusive(false);
        } catch (...) {
        }
    }
}

void clsConfig::setSharedFolder(const QString& NewSharedFolder)
{
    bool found = false;
    try {
        found = !NewSharedFolder.isEmpty() && QFileInfo(NewSharedFolder).isDir();
    } catch (...) {
    }
    if (!found)
        RaiseAppError(2090, kAppTitle, AppText(2090) + QStringLiteral("\r\n'") + NewSharedFolder + QLatin1Char('\''));
    const QString path = QDir::cleanPath(QFileInfo(NewSharedFolder).absoluteFilePath());

    const int32_t driveType = services().driveType(path);
    if (driveType != DriveFixed && driveType != DriveRemote) {
        LogInfo(QStringLiteral("SharedFolder: bad drive type-%1").arg(driveType));
        RaiseAppError(2290);
    }

    QString networkName;
    int32_t shareResult = 0;
    QString shareText;
    if (driveType == DriveRemote) {
        LogInfo(QStringLiteral("SharedFolder: netfolder = ") + path);
        networkName = path;
    } else if (!shareWanted()) {
        LogInfo(QStringLiteral("SharedFolder: not shared"));
        networkName = path;
    } else {
        shareResult = ShareFolder(path, kShareName, &shareText);
        networkName = QStringLiteral("\\\\") + ComputerName() + QLatin1Char('\\') + kShareName;
        LogInfo(QStringLiteral("SharedFolder: shared '") + NewSharedFolder + QStringLiteral("' as '") + networkName +
                QLatin1Char('\''));
    }

    m_sharedFolder = NewSharedFolder;
    m_localFolder = path;

    // A network name never opens here: the folder's files are reached by its local path, and a
    // share that failed leaves the local path as the name the profile and the link hold.
    if (shareResult != 0)
        networkName = path;
    m_profile.setFilename(QDir(path).filePath(kProfileFile));
    m_profile.setItem(kKeyLocalFolder, kServerSection, path);
    m_profile.setItem(kKeySharedFolder, kServerSection, networkName);
    FlushProfile();

    m_madeFromTemplate = false;
    // A conversion that a killed run left half way is completed first, and copies that such a
    // run left behind go, so that what follows sees the folder as a finished run left it.
    PelmoraData::FinishPendingSwitch(path);

    QString link = QDir(path).filePath(kDataLinkFile);
    auto db = std::make_shared<Velkor::Database>();
    // A link is written only once its database exists (below), so that a run that stops half
    // way never leaves one that names nothing.
    if (QFileInfo::exists(link))
        db->ReadStorage(link);
    LogInfo(QStringLiteral("SharedFolder: using data link file ") + link);
    // An old installation's link names its database in Windows form: that is the file of the
    // same name in the shared folder.
    if (!namesNoDatabase(*db)) {
        const QString named = com::CStr(db->Connection()->Property(kDataSource));
        if (PelmoraData::IsWindowsPath(named)) {
            const QString file = PelmoraData::SharedFolderFile(named, path);
            if (!file.isEmpty()) {
                LogInfo(QStringLiteral("SharedFolder: the link's '%1' is %2").arg(named, file));
                db->setName(file);
            }
        }
    }

    if (namesNoDatabase(*db)) {
        QString file = Profile(kKeyDatabase, kServerSection);
        if (file.isEmpty()) {
            LogInfo(QStringLiteral("SharedFolder: assuming database name 'pelmora.mdb'"));
            file = QDir(path).filePath(kDatabaseFile);
            db->setName(file);
        }
        if (QFileInfo::exists(file)) {
            LogInfo(QStringLiteral("SharedFolder: found previous database file"));
            db->setProvider(ado::kJetProvider);
            db->setName(file);
            db->Connection()->setProperty(kPersistSecurityInfo, false);
        } else {
            LogInfo(QStringLiteral("SharedFolder: building init. database"));
            CreateJetDatabase(*db, file);
            m_madeFromTemplate = true;
        }
        db->WriteStorage(link);
    }

    db->setPassword(DatabasePassword());
    {
        std::shared_ptr<PelmoraData::Root> root = PelmoraData::Root::create();
        m_source = root->Storage(com::Variant(com::ObjectPtr(db)));
    }

    if (shareResult != 0)
        RaiseAppError(2291, QString(),
                      path + FormatNumberText(shareResult, AppText(2291)) +
                          (shareText.isEmpty() ? QString() : QLatin1Char('\n') + shareText));
    m_progress = 1;
}

QString clsConfig::Profile(const QString& Name, const QString& Machine) const
{
    return m_profile.Item(Name, Machine.isEmpty() ? ComputerName() : Machine);
}

namespace {

// The machine setting that remembers the pending line this tool wrote (a digest of its value).
QString pendingSetting(const QString& Name)
{
    return QStringLiteral("Pending") + Name;
}

QString digest(const QString& value)
{
    return QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

void clsConfig::setProfile(const QString& Name, const QString& Machine, const QString& NewValue)
{
    m_profile.setItem(Name, Machine.isEmpty() ? ComputerName() : Machine, NewValue);
    // The shared profile can be written by anyone who may write the shared folder: what this
    // tool itself leaves pending is remembered on this computer, where they cannot write.
    if (Machine == kServerSection && (Name == kKeyConvert || Name == kKeyUpgrade)) {
        PelmoraData::Registry settings;
        settings.setReadWrite(true);
        settings.setValue(pendingSetting(Name), com::Variant(NewValue.isEmpty() ? QString() : digest(NewValue)));
    }
}

bool clsConfig::InsideSharedFolder(const QString& Name, const QString& Value) const
{
    if (Name != kKeyConvert)
        return false; // an upgrade names a server
    if (Value.compare(QStringLiteral("DEMO"), Qt::CaseInsensitive) == 0)
        return true; // a new file in the shared folder
    auto db = std::make_shared<Velkor::Database>();
    db->Connection()->setConnectionString(Value);
    if (db->Provider().compare(ado::kJetProvider, Qt::CaseInsensitive) != 0)
        return false;
    QString file;
    try {
        file = com::CStr(db->Connection()->Property(kDataSource));
    } catch (const com::ComError&) {
        return false;
    }
    const QString folder = QFileInfo(m_localFolder).canonicalFilePath();
    const QString at = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
    return !folder.isEmpty() && at == folder;
}

bool clsConfig::ConfirmPending(const QString& Name, const QString& Value)
{
    PelmoraData::Registry settings;
    const com::Variant written = settings.Value(pendingSetting(Name));
    if (written.isString() && written.stringValue() == digest(Value) && InsideSharedFolder(Name, Value))
        return true;
    const QString line = QStringLiteral("[%1] %2=%3").arg(kServerSection, Name, ado::sanitizeConnectionString(Value));
    LogInfo(QStringLiteral("Restart: asking about ") + line);
    if (!m_pendingPrompt)
        throw com::ComError(static_cast<int32_t>(0x80004005u), kAppTitle,
                            QStringLiteral("%1 asks for a step that this tool did not confirm: %2").arg(m_profile.Filename(), line));
    if (m_pendingPrompt(line))
        return true;
    setProfile(Name, kServerSection, QString());
    FlushProfile();
    LogInfo(QStringLiteral("Restart: the pending line was not confirmed and is dropped"));
    return false;
}

ado::ConnectionPtr clsConfig::Source() const
{
    return connectionOf(m_source);
}

ado::ConnectionPtr clsConfig::Destination() const
{
    return connectionOf(m_destination);
}

bool clsConfig::Valid(const ado::ConnectionPtr& Cnx)
{
    try {
        if (!Cnx)
            throw com::ComError(91, kAppTitle, QString());
        auto db = std::make_shared<Velkor::Database>();
        db->Connection()->setConnectionString(Cnx->ConnectionString());
        db->setPassword(DatabasePassword());
        db->Connection()->Open();
        db->Connection()->Close();
        return true;
    } catch (const com::ComError&) {
        QString source;
        try {
            source = com::CStr(Source()->Property(kDataSource));
        } catch (const com::ComError&) {
        }
        RaiseAppError(2091, QString(), AppText(2091) + source);
    }
}

std::optional<QStringList> clsConfig::Servers()
{
    const GetServersFn getServers = services().getServers();
    QStringList list;
    OstrelServers servers{&list, [](void* context, const char16_t* name) {
                              static_cast<QStringList*>(context)->append(QString::fromUtf16(name));
                          }};
    if (getServers(&servers) != OSTREL_S_OK)
        return std::nullopt;
    return list;
}

int32_t clsConfig::Windows() const
{
    return (m_version.platformId * 10 + m_version.major) * 100 + m_version.minor;
}

QString clsConfig::BuiltinUsersName()
{
    long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    group entry{};
    group* found = nullptr;
    if (getgrnam_r("users", &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->gr_name);
}

QString clsConfig::TimeStampedName(const QString& Base)
{
    return Base + common::FormatDate(common::Now(), QStringLiteral("\\.yymmdd.hhnnss"));
}

void clsConfig::FlushProfile()
{
    m_profile.Commit();
}

QString clsConfig::DatabasePassword()
{
    PelmoraData::Registry settings;
    const com::Variant key = settings.Value(PelmoraData::kSettingDatabasePassword);
    return key.isString() ? key.stringValue() : QString();
}

void clsConfig::CreateJetDatabase(Velkor::Database& Db, const QString& FileName)
{
    Db.setProvider(ado::kJetProvider);
    Db.setName(FileName);
    // The new file is made whole beside its name and renamed into place: a run killed half way
    // leaves no partial database under the name.
    PelmoraData::CopyBeside made(FileName);
    FillFromTemplate(made.path());
    if (!made.putInPlace(false))
        throw com::ComError(kPathFileAccessError, kAppTitle, QStringLiteral("File already exists: %1").arg(FileName));
    Db.Connection()->setProperty(kPersistSecurityInfo, false);
}

void clsConfig::FillFromTemplate(const QString& FileName)
{
    QTemporaryDir folder;
    const QString templateFile = folder.filePath(QStringLiteral("empty.db"));
    PelmoraData::Resources own(kOwnResourceRoot, {});
    if (!folder.isValid() || !own.Export(QStringLiteral("DATABASE"), QStringLiteral("DB_EMPTY"), templateFile))
        throw com::ComError(kPathFileAccessError, kAppTitle,
                            QStringLiteral("The empty-database template cannot be written for %1").arg(FileName));
    PelmoraData::Schema::createFromTemplate(templateFile, FileName, DatabasePassword());
}

} // namespace PelmoraConfig
