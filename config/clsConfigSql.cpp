// clsConfig's database server side: installing the server on this computer and creating the
// server database.
#include "config/clsConfig.h"

#include "config/modConfig.h"
#include "config/profilekeys.h"
#include "connection/database.h"
#include "connection/transaction.h"
#include "data/Root.h"

#include <QDir>
#include <QFile>
#include <QCursor>
#include <QGuiApplication>

namespace PelmoraConfig {

namespace {

// Holds both scripts SqlUpgrade reads itself; the script runner gets ToolFolder() instead.
const QString kScriptFolder = QStringLiteral("SQLOLEDB.1");
const QString kCreateScript = QStringLiteral("dbCreate.sql");
const QString kAccessScript = QStringLiteral("dbAccess.sql");
const QString kDatabaseNamePlaceholder = QStringLiteral("@@%%DATABASE_NAME%%");
const QString kBuiltinUsersPlaceholder = QStringLiteral("@@%%BUILTIN_USERS%%");
// The database every PostgreSQL server has, for a login before the new database exists.
const QString kMaintenanceDatabase = QStringLiteral("postgres");
const QString kYes = QStringLiteral("Yes");
// Used for building the database when no users' group exists or the profile asks for it; clients
// never get this login.
const QString kAdministrator = QStringLiteral("sa");
const QString kClientsLogin = QStringLiteral("Pelmora");

const QString kDataSource = QStringLiteral("Data Source");
const QString kInitialCatalog = QStringLiteral("Initial Catalog");
const QString kIntegratedSecurity = QStringLiteral("Integrated Security");
const QString kUserId = QStringLiteral("User ID");
const QString kPassword = QStringLiteral("Password");
const QString kPersistSecurityInfo = QStringLiteral("Persist Security Info");

// Raised for any script that cannot be opened, whatever the reason.
constexpr int32_t kFileNotFound = 53;
// How long the setup program may run.
constexpr int kSetupTimeoutMs = 60 * 60 * 1000;

// In SqlUpgrade a missing dbCreate.sql stops the run before anything is connected, but a missing
// dbAccess.sql is noticed only once the new database exists.
QString readScriptFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw com::ComError(kFileNotFound, kAppTitle, QStringLiteral("File not found: %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

// The hourglass while it lives, in a program with a pointer.
class Hourglass {
public:
    // The cast gives null without an application object or with a plain QCoreApplication; override
    // cursors need a QGuiApplication.
    Hourglass() : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~Hourglass()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    // Override cursors form a stack, so a copy would pop one more than was pushed.
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    // Decided once in the constructor so that the push and the pop always match.
    bool m_shown;
};

} // namespace

QString clsConfig::ReplacePlaceholders(const QString& Text, const QString& DatabaseName, const QString& BuiltinUsers)
{
    QString out = Text;
    out.replace(kDatabaseNamePlaceholder, DatabaseName, Qt::CaseInsensitive);
    out.replace(kBuiltinUsersPlaceholder, BuiltinUsers, Qt::CaseInsensitive);
    return out;
}

bool clsConfig::IsLocalServer(const QString& Server)
{
    return IsLocalServer(Server, ComputerName());
}

// Compares the whole name and, if a number follows the last colon, the part before it.
// "[::1]:5432" gives the candidates "[::1]:5432" and "[::1]"; the second loses its brackets and
// matches "::1". "pc1:abc" has no numeric port, so only the whole text is compared.
bool clsConfig::IsLocalServer(const QString& Server, const QString& Computer)
{
    QString name = Server.trimmed();
    if (name.startsWith(QLatin1Char('/')))
        return true;
    // The whole name must stay a candidate: a bare "::1" also looks like a host with port 1, and
    // cutting it there leaves only ":".
    QStringList candidates{name};
    // A port after the last colon ("pc1:5433", "[::1]:5432", "::1:5432").
    if (const qsizetype colon = name.lastIndexOf(QLatin1Char(':')); colon > 0) {
        bool numeric = false;
        name.mid(colon + 1).toInt(&numeric);
        if (numeric)
            candidates << name.left(colon);
    }
    const QStringList local{Computer, QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                            QStringLiteral("::1")};
    for (QString c : candidates) {
        if (c.startsWith(QLatin1Char('[')) && c.endsWith(QLatin1Char(']')))
            c = c.mid(1, c.size() - 2);
        // An empty server name must not match when Computer is empty too.
        if (!c.isEmpty() && local.contains(c, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// m_targetName must already be set, since it fills the database name placeholder.
void clsConfig::ExecSQL(Velkor::Database& Db, const QString& Text)
{
    const QString text = ReplacePlaceholders(Text, m_targetName, m_usersGroup);
    Velkor::TransactionPtr transaction = Db.StartTransaction(true, QStringLiteral("Config.ExecSQL"));
    // A failure leaves the transaction undone: released without Done, it rolls back.
    Db.Execute(text);
    transaction->Done(true, true);
}

void clsConfig::OnAfterScript(QString& Name, int32_t& Result)
{
    LogInfo(QStringLiteral("Executed script '%1' (rc = %2)").arg(Name).arg(Result));
}

// Throwing here turns a script's error into an exception carrying the script's name, as in "syntax
// error(name)".
void clsConfig::OnError(QString& Name, int32_t& Number, QString& Source, QString& Description)
{
    throw com::ComError(Number, Source, Description + QLatin1Char('(') + Name + QLatin1Char(')'));
}

// Works in three connections: the first creates the database, the second runs dbAccess.sql inside
// it, and the third runs the script folders. The clients' connection is only put together at the
// end and is not opened here.
void clsConfig::SqlUpgrade(const QString& serverName)
{
    if (Profile(kKeyState).compare(kStateBoot, Qt::CaseInsensitive) == 0) {
        setProfile(kKeyUpgrade, kServerSection, serverName);
        FlushProfile();
        return;
    }
    // Cleared before the work starts, so a failed upgrade is not picked up again by the next
    // Restart.
    setProfile(kKeyUpgrade, kServerSection, QString());

    // Set before any script is read, because the placeholders, the target catalog and the clients'
    // connection all use it.
    m_targetName = TimeStampedName(QStringLiteral("Pelmora"));
    // When present, it replaces the whole connection otherwise built from serverName; the clients'
    // connection still names serverName.
    const QString sqlConnect = Profile(kKeySqlConnect, kServerSection);
    // The administrator may ask for the owned server's "sa" role with the installation's
    // password; it goes to libpq as a parameter, never into a script's text.
    const bool useSa = Profile(kKeyMsdeUseSa, kServerSection).compare(kYes, Qt::CaseInsensitive) == 0;

    // The building connection, on the maintenance database or the target.
    auto building = [&](const QString& catalog) {
        auto db = std::make_shared<Velkor::Database>();
        const ado::ConnectionPtr cnx = db->Connection();
        if (!sqlConnect.isEmpty()) {
            cnx->setConnectionString(sqlConnect);
        } else {
            db->setProvider(ado::kSqlProvider);
            cnx->setProperty(kDataSource, serverName);
            cnx->setProperty(kPersistSecurityInfo, false);
            cnx->setProperty(kInitialCatalog, kMaintenanceDatabase);
            if (!m_usersGroup.isEmpty())
                cnx->setProperty(kIntegratedSecurity, QStringLiteral("SSPI"));
            else
                cnx->setProperty(kUserId, kAdministrator);
        }
        // Comes after the base connection so that it also overrides a user named in the profile's
        // own connection string.
        if (useSa) {
            cnx->setProperty(kUserId, kAdministrator);
            cnx->setProperty(kPassword, DatabasePassword());
        }
        // An empty catalog keeps the one already chosen: the maintenance database, or whatever the
        // profile's connection string names.
        if (!catalog.isEmpty())
            cnx->setProperty(kInitialCatalog, catalog);
        return db;
    };

    std::shared_ptr<PelmoraData::Root> root = PelmoraData::Root::create();
    const QString scripts = QDir(ToolFolder()).filePath(kScriptFolder);

    // PostgreSQL makes a database outside any transaction.
    {
        const QString text =
            ReplacePlaceholders(readScriptFile(QDir(scripts).filePath(kCreateScript)), m_targetName, m_usersGroup);
        const auto db = building(QString());
        const ado::ConnectionPtr cnx = db->Connection();
        cnx->Open();
        try {
            cnx->Execute(text);
        } catch (...) {
            // A failure here leaves by this path and skips the log entry below, which speaks of a
            // database that was already created.
            cnx->Close();
            throw;
        }
        cnx->Close();
        LogInfo(QStringLiteral("Executed script dbCreate (db = %1)").arg(m_targetName));
    }

    // From here on the new database stays on the server whatever fails; the log names it.
    try {
        // Carried out of the inner block as text, so the building connection is released before
        // the storage is made.
        QString destination;
        {
            const QString text = readScriptFile(QDir(scripts).filePath(kAccessScript));
            const auto db = building(m_targetName);
            ExecSQL(*db, text);
            LogInfo(QStringLiteral("Executed script dbAccess (db = %1)").arg(m_targetName));
            destination = db->Connection()->ConnectionString();
        }
        m_destination = root->Storage(com::Variant(destination));
        setProfile(kKeyDbState, kServerSection, QStringLiteral("Created"));

        const std::shared_ptr<Velkor::Database> db = m_destination->Database();
        m_scripts = std::make_shared<clsScripts>();
        m_scripts->Events().connect(this);
        const ado::ConnectionPtr cnx = db->Connection();
        // The login is handed to Open because the storage was made from a connection string, which
        // need not carry the password.
        if (useSa)
            cnx->Open(QString(), kAdministrator, DatabasePassword());
        else
            cnx->Open();
        LogInfo(QStringLiteral("Opened ") + ado::sanitizeConnectionString(cnx->ConnectionString()));
        try {
            m_scripts->Execute(*db, ToolFolder(), QString());
        } catch (...) {
            cnx->Close();
            throw;
        }
        cnx->Close();
        LogInfo(QStringLiteral("Executed script folders in ") + ToolFolder());

        // The clients' connection: this server and the new database, their own login, no password.
        auto clients = std::make_shared<Velkor::Database>();
        clients->setProvider(ado::kSqlProvider);
        const ado::ConnectionPtr c = clients->Connection();
        c->setProperty(kDataSource, serverName);
        c->setProperty(kPersistSecurityInfo, false);
        c->setProperty(kInitialCatalog, m_targetName);
        if (!m_usersGroup.isEmpty())
            c->setProperty(kIntegratedSecurity, QStringLiteral("SSPI"));
        else
            c->setProperty(kUserId, kClientsLogin);
        // Replaces the storage on the building connection. Restart compares this pointer with the
        // earlier one to tell a finished upgrade from one that was only recorded.
        m_destination = root->Storage(com::Variant(com::ObjectPtr(clients)));
        LogInfo(QStringLiteral("SqlUpgrade: created '") + ado::sanitizeConnectionString(c->ConnectionString()) +
                QLatin1Char('\''));
    } catch (const com::ComError& e) {
        LogInfo(QStringLiteral("SqlUpgrade: failed after creating the database '%1' on '%2', which stays there: %3")
                    .arg(m_targetName, serverName, e.description()));
        throw;
    }
    // Reached only when every step succeeded; a failure leaves the progress as it was.
    m_progress = 3;
    FlushProfile();
}

void clsConfig::SqlInstall(const QString& Installer)
{
    if (Profile(kKeyState).compare(kStateBoot, Qt::CaseInsensitive) == 0) {
        setProfile(kKeyInstall, kServerSection, Installer);
        FlushProfile();
        return;
    }
    // Cleared first, so a failing setup is not offered again at the next Restart.
    setProfile(kKeyInstall, kServerSection, QString());

    if (const QStringList versions = services().serverPrograms(); !versions.isEmpty())
        RaiseAppError(2390, QString(), AppText(2390) + QLatin1Char('(') + versions.last() + QStringLiteral(")."));

    // The first part is the program and the rest its parameters: "C:\My Setup\setup.exe" /q, with
    // the quotes, gives C:\My Setup\setup.exe and /q.
    QStringList arguments = win32::splitCommandLine(Installer);
    if (arguments.isEmpty())
        RaiseAppError(2492);
    win32::ProcessOptions setup;
    setup.program = arguments.takeFirst();
    setup.arguments = arguments;
    setup.timeoutMs = kSetupTimeoutMs;
    setup.captureOutput = false;
    win32::ProcessResult result;
    {
        // The inner block ends the hourglass before any error is raised.
        Hourglass hourglass;
        result = services().runProcess(setup);
    }
    if (result.exitCode != 0)
        RaiseAppError(2491, QString(), AppText(2491) + QStringLiteral("(%1)").arg(result.exitCode));

    QString local;
    // No list, or a list without a local server, leaves the name empty and ends in error 2491
    // below; otherwise the first local entry is taken.
    if (const std::optional<QStringList> servers = Servers()) {
        for (const QString& server : *servers) {
            if (IsLocalServer(server)) {
                local = server;
                break;
            }
        }
    }
    if (local.isEmpty() || !services().pingServer(local))
        RaiseAppError(2491, QString(),
                      AppText(2491) + QStringLiteral("(the PostgreSQL server of this computer does not answer)"));

    m_progress = 2;
    m_localServer = local;
    setProfile(kKeyMsdeOwner, kServerSection, kYes);
    // Written to this computer's own section, unlike the owner mark. From now on SqlInstall,
    // SqlUpgrade and Convert only record their work while this state stands.
    setProfile(kKeyState, QString(), kStateBoot);
    FlushProfile();
}

} // namespace PelmoraConfig
