/*
 * Backs up and restores a PostgreSQL database with pg_dump and pg_restore, and gives exclusive use
 * of it through the database's connection limit. Dumps live as device files in a folder read from
 * the machine settings, and a device name is turned into a path in one place. Changes to the limit
 * go over a separate, short-lived connection to the maintenance database, so the caller's own
 * session is left alone. Errors are held until the limit has been dealt with and that connection
 * closed, then raised again with the connection string added. A Database must be set before any
 * operation that reaches the server.
 */
#include "data/StgMSSQL.h"

#include "connection/database.h"
#include "data/Registry.h"
#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"
#include "platform/win32/names.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <optional>

#include <cstdio>

namespace PelmoraData {

namespace {

const QString kInitialCatalog = QStringLiteral("Initial Catalog");
// The server's maintenance database, where the provider's own connection lands.
const QString kMaintenanceDatabase = QStringLiteral("postgres");
// VB's "Bad file name or number", "File not found" and "Path not found".
constexpr int32_t kBadFileName = 52;
constexpr int32_t kFileNotFound = 53;
constexpr int32_t kPathNotFound = 76;
// A program of the server engine that failed (the number of the platform's process errors).
const int32_t kToolFailed = com::appErrorNumber(32000);
// How long the provider waits for ended sessions to leave.
constexpr int kLeaveWaitMs = 10000;
// With a wait of 10000 ms in steps of 50 ms, the sessions are counted at most 200 times.
constexpr int kLeavePollMs = 50;

// ALTER DATABASE takes no parameters, so the name has to be spliced into the statement. Inner
// quotes are doubled: a"b becomes "a""b".
QString quotedIdentifier(const QString& name)
{
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

// A libpq connection-string value in quotes.
QString conninfoValue(const QString& value)
{
    QString v = value;
    // Backslashes go first; done after the quotes, this would double the backslashes just put
    // before them. The value it's becomes 'it\'s'.
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + v + u'\'';
}

// Binds args to the question marks of sql in order, strings as text and anything else as an
// integer, so values never become part of the statement. The caller closes the recordset.
ado::RecordsetPtr run(const ado::ConnectionPtr& c, const QString& sql, std::initializer_list<com::Variant> args)
{
    auto cmd = std::make_shared<ado::Command>();
    cmd->setActiveConnection(c);
    cmd->setCommandText(sql);
    cmd->setCommandType(ado::adCmdText);
    for (const com::Variant& a : args) {
        const bool text = a.isString();
        // A variable-length parameter needs a size above zero, so an empty string is declared with
        // size 1.
        cmd->parameters().Append(cmd->CreateParameter(QString(), text ? ado::DataType::adVarWChar : ado::DataType::adInteger,
                                                      ado::adParamInput,
                                                      text ? std::max<int>(1, static_cast<int>(a.stringValue().size())) : 0,
                                                      a));
    }
    return cmd->Execute();
}

// Reads the first column of the first row, or 0 when there is no row, and closes the recordset,
// which the caller must not use afterwards.
int32_t firstValue(const ado::RecordsetPtr& rs)
{
    const int32_t v = rs->isEOF() ? 0 : com::CLng(rs->fields().Item(0).Value());
    rs->Close();
    return v;
}

// Shortens a tool's error output to one line for an exception text: at most five non-empty lines,
// joined by spaces.
QString firstLines(const QByteArray& text)
{
    QString t = QString::fromLocal8Bit(text).trimmed();
    const QStringList lines = t.split(u'\n', Qt::SkipEmptyParts);
    return lines.mid(0, 5).join(QStringLiteral(" "));
}

} // namespace

QString PostgresProgramFolder()
{
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    // Numeric collation in descending order puts 16 before 9.6; a plain text comparison would put
    // 9.6 first and pick the older programs.
    std::sort(versions.begin(), versions.end(), [&](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
    for (const QString& v : versions) {
        const QString bin = root.filePath(v + QStringLiteral("/bin"));
        // A version folder can remain without its client programs, so the newest one that really
        // has an executable pg_dump wins. With none, the empty result makes runTool use the bare
        // program name.
        if (QFileInfo(bin + QStringLiteral("/pg_dump")).isExecutable())
            return bin;
    }
    return QString();
}

StgMSSQL::StgMSSQL() : m_run(&win32::runProcess) {}

// Lifts the connection limit if exclusive use is still on, since the limit is stored in the server
// and would outlast this object. Nothing may escape a destructor, so errors are logged, and a
// failure of the logging itself is swallowed too.
StgMSSQL::~StgMSSQL()
{
    if (!m_exclusive || !m_database)
        return;
    try {
        setExclusive(false);
    } catch (const com::ComError& e) {
        try {
            WriteLog(1, QStringLiteral("ERROR: releasing exclusive use failed: ") + e.description());
        } catch (...) {
        }
    } catch (...) {
    }
}

void StgMSSQL::setProcessRunner(ProcessRunner runner)
{
    m_run = std::move(runner);
}

std::shared_ptr<Velkor::Database> StgMSSQL::requireDatabase() const
{
    if (!m_database)
        com::raiseVb(com::vbeObjectNotSet, kLibraryTitle);
    return m_database;
}

QString StgMSSQL::Name() const
{
    const com::Variant v = requireDatabase()->Connection()->Property(kInitialCatalog);
    return v.isNothingLike() ? QString() : com::CStr(v);
}

void StgMSSQL::setName(const QString& NewName)
{
    (void)NewName; // the server's databases keep their names
}

bool StgMSSQL::Delete()
{
    return false;
}

QString StgMSSQL::LocalHost() const
{
    return win32::computerName().left(32);
}

// Keeps the number and source of the error, so callers can still tell errors apart, and appends
// the connection string in parentheses after passing it through sanitizeConnectionString.
void StgMSSQL::raiseAgain(const com::ComError& e) const
{
    const QString cs = m_database ? ado::sanitizeConnectionString(m_database->Connection()->ConnectionString()) : QString();
    throw com::ComError(e.number(), e.source(), e.description() + QStringLiteral(" (") + cs + QLatin1Char(')'));
}

// Logs in as the Database does, but to the maintenance database.
ado::ConnectionPtr StgMSSQL::openServer() const
{
    const ado::ConnectionPtr source = requireDatabase()->Connection();
    auto server = std::make_shared<ado::Connection>();
    server->setProvider(ado::kSqlProvider);
    for (const char* name : {"Data Source", "User Id", "Password", "Integrated Security"}) {
        const com::Variant v = source->Property(QString::fromLatin1(name));
        // A property the source connection leaves empty is not set here either, so the new
        // connection keeps its own default for it.
        if (!v.isEmpty())
            server->setProperty(QString::fromLatin1(name), v);
    }
    server->setProperty(kInitialCatalog, com::Variant(kMaintenanceDatabase));
    server->Open();
    return server;
}

// The server process of the Database's own connection; 0 when it is closed.
int32_t StgMSSQL::ownBackend() const
{
    const ado::ConnectionPtr own = m_database->Connection();
    if (own->State() != ado::adStateOpen)
        return 0;
    try {
        return firstValue(own->Execute(QStringLiteral("SELECT pg_backend_pid()")));
    } catch (const com::ComError&) {
        return 0; // a connection the server has ended already holds no session
    }
}

// A limit of -1 means no limit in PostgreSQL. The server connection is passed in because the
// statement is run from the maintenance database's session.
void StgMSSQL::setConnectionLimit(ado::Connection& server, int limit)
{
    server.Execute(QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT %2").arg(quotedIdentifier(Name())).arg(limit));
}

// Leaves the caller's own session as the only one on the database, then returns; raises when
// others are still there after the wait. The limit is not put back on failure, so the callers must
// see to that.
void StgMSSQL::takeExclusive(ado::Connection& server, int limit)
{
    const QString name = Name();
    const ado::ConnectionPtr c = server.shared_from_this();
    // The limit comes before the sessions are ended; in the other order, a client could reconnect
    // at once into the place it had just lost.
    setConnectionLimit(server, limit);
    // When the own connection is closed this is 0, which matches no client session, so the pid
    // test in the queries below then spares nobody.
    const int32_t own = ownBackend();
    run(c,
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                       "WHERE datname = ? AND pid <> pg_backend_pid() AND pid <> ?"),
        {com::Variant(name), com::Variant(own)})
        ->Close();
    // Ended sessions still count against the limit until their processes are gone.
    for (int waited = 0; waited < kLeaveWaitMs; waited += kLeavePollMs) {
        const int32_t left = firstValue(
            run(c, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = ? AND pid <> ?"),
                {com::Variant(name), com::Variant(own)}));
        if (left == 0)
            return;
        QThread::msleep(kLeavePollMs);
    }
    throw com::ComError(kToolFailed, kLibraryTitle,
                        QStringLiteral("Other sessions on the database %1 did not end.").arg(name));
}

// Turning it on sets the limit to 1 and ends the other sessions; turning it off sets the limit to
// -1. Both open and close a connection of their own.
void StgMSSQL::setExclusive(bool NewExclusive)
{
    requireDatabase();
    std::optional<com::ComError> pending;
    try {
        ado::ConnectionPtr server = openServer();
        try {
            if (NewExclusive)
                takeExclusive(*server, 1);
            else
                setConnectionLimit(*server, -1);
        } catch (const com::ComError& e) {
            // Held rather than passed on, so that the server connection is closed first. An error
            // from closing is kept only when there is no earlier one.
            pending = e;
        }
        server->Close();
    } catch (const com::ComError& e) {
        if (!pending)
            pending = e;
    }
    // The flag takes the requested value even when the step failed. After a failed attempt to turn
    // exclusive use on, the limit may already be 1, and the set flag makes the destructor lift it.
    m_exclusive = NewExclusive;
    if (pending)
        raiseAgain(*pending);
}

// Turns a device name into a path in the dump folder and tells through exists whether the file is
// there. The setting is read on each call, so a changed folder takes effect at once.
QString StgMSSQL::deviceFile(const QString& Name, bool& exists) const
{
    exists = false;
    // The name must stay a plain file name inside the folder. Any two dots in a row are refused,
    // so a..b raises 52 as well.
    if (Name.isEmpty() || Name.contains(u'/') || Name.contains(u'\\') || Name.contains(QStringLiteral("..")) ||
        Name.contains(QChar(0)))
        throw com::ComError(kBadFileName, kLibraryTitle, QStringLiteral("Bad dump device name: \"%1\"").arg(Name));
    QString folder;
    {
        Registry settings;
        const com::Variant v = settings.Value(kSettingBackupFolder);
        if (v.isString())
            folder = v.stringValue();
    }
    if (folder.isEmpty())
        throw com::ComError(kPathNotFound, kLibraryTitle,
                            QStringLiteral("No folder for dumps is set (machine setting %1).").arg(kSettingBackupFolder));
    const QDir dir(folder);
    if (!dir.exists())
        throw com::ComError(kPathNotFound, kLibraryTitle, QStringLiteral("Path not found: %1").arg(folder));
    const QString wanted = Name + kDeviceExtension;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Names match without regard to case, as on Windows: asking for Daily finds a file stored
        // as DAILY, and the path returned carries the stored spelling.
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0) {
            exists = true;
            return dir.filePath(entry);
        }
    }
    return dir.filePath(wanted);
}

// True only when the device already existed. A device just created gives false, and so does a
// failure, which is logged and not raised; the result alone does not tell the two apart.
bool StgMSSQL::VerifyDevice(const QString& Name)
{
    try {
        bool exists = false;
        const QString file = deviceFile(Name, exists);
        if (exists)
            return true;
        QFile f(file);
        // NewOnly makes the open fail if the file has appeared since the lookup, so an existing
        // dump is never truncated.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw com::ComError(kPathNotFound, kLibraryTitle, QStringLiteral("%1: %2").arg(file, f.errorString()));
        // Dumps hold every row of the database.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.close();
    } catch (const com::ComError& e) {
        try {
            WriteLog(1, QStringLiteral("VerifyDevice: ") + e.description());
        } catch (...) {
        }
    }
    return false;
}

// Runs one PostgreSQL program to its end and raises with the first lines of its error output when
// the exit code is not 0. The connection must be there: m_database is used unchecked.
void StgMSSQL::runTool(const QString& program, const QStringList& arguments)
{
    win32::ProcessOptions options;
    const QString folder = PostgresProgramFolder();
    options.program = folder.isEmpty() ? program : folder + QLatin1Char('/') + program;
    options.arguments = arguments;
    // The login goes by environment: nothing of it shows in the process list.
    for (const auto& [key, value] : ado::postgresParameters(*m_database->Connection())) {
        if (key == QStringLiteral("host"))
            options.extraEnvironment.insert(QStringLiteral("PGHOST"), value);
        else if (key == QStringLiteral("port"))
            options.extraEnvironment.insert(QStringLiteral("PGPORT"), value);
        else if (key == QStringLiteral("dbname"))
            options.extraEnvironment.insert(QStringLiteral("PGDATABASE"), value);
        else if (key == QStringLiteral("user"))
            options.extraEnvironment.insert(QStringLiteral("PGUSER"), value);
        else if (key == QStringLiteral("password"))
            options.extraEnvironment.insert(QStringLiteral("PGPASSWORD"), value);
    }
    options.extraEnvironment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    options.extraEnvironment.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("Pelmora"));
    options.captureOutput = true;
    const win32::ProcessResult result = m_run(options);
    if (result.exitCode != 0)
        throw com::ComError(kToolFailed, program,
                            QStringLiteral("%1 (exit code %2)").arg(firstLines(result.standardError)).arg(result.exitCode));
}

// Returns true or raises; it never returns false. An earlier dump in the device stays untouched
// until the new one is complete.
bool StgMSSQL::Backup(const QString& BackupName)
{
    requireDatabase();
    std::optional<com::ComError> pending;
    QString part;
    try {
        // The result is ignored on purpose: a bad name or missing folder, only logged there, is
        // raised by the deviceFile call that follows.
        VerifyDevice(BackupName);
        bool exists = false;
        const QString file = deviceFile(BackupName, exists);
        // The dump is written beside the device's file and takes its place only when complete.
        do {
            // The part file shares the folder of the final one, so the rename stays within one
            // file system and replaces the old dump in a single step.
            part = file + QStringLiteral(".part") + QString::number(QRandomGenerator::global()->generate(), 16);
        } while (QFileInfo::exists(part));
        {
            QFile f(part);
            if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw com::ComError(kPathNotFound, kLibraryTitle, QStringLiteral("%1: %2").arg(part, f.errorString()));
            // The file is made here, ahead of pg_dump, so that its permissions are already narrow
            // when the first rows are written into it.
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        // Under exclusive use the dump needs a connection of its own beside the caller's.
        ado::ConnectionPtr server;
        if (m_exclusive) {
            server = openServer();
            // With the caller's connection open the limit becomes 2, one for it and one for
            // pg_dump; with it closed, 1 is enough.
            setConnectionLimit(*server, (ownBackend() ? 1 : 0) + 1);
        }
        std::optional<com::ComError> failed;
        try {
            runTool(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                                QStringLiteral("--file=") + part});
            if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) != 0)
                throw com::ComError(kPathNotFound, kLibraryTitle, QStringLiteral("Cannot replace %1").arg(file));
            // An empty name marks the dump as in place, so the cleanup at the end has nothing to
            // remove.
            part.clear();
        } catch (const com::ComError& e) {
            // Kept until the limit is back at 1; otherwise a failed dump would leave room for a
            // second session under exclusive use.
            failed = e;
        }
        if (server) {
            setConnectionLimit(*server, 1);
            server->Close();
        }
        if (failed)
            throw *failed;
    } catch (const com::ComError& e) {
        pending = e;
    }
    if (!part.isEmpty())
        QFile::remove(part);
    if (pending)
        raiseAgain(*pending);
    return true;
}

// Replaces the contents of the database with the device's dump, ending all other sessions on it
// first, whether or not exclusive use is on. Returns true or raises.
bool StgMSSQL::Restore(const QString& BackupName)
{
    requireDatabase();
    std::optional<com::ComError> pending;
    try {
        bool exists = false;
        const QString file = deviceFile(BackupName, exists);
        if (!exists)
            throw com::ComError(kFileNotFound, kLibraryTitle, LanguageResources()->GetString(kTextFileNotFound) + file);
        ado::ConnectionPtr server = openServer();
        std::optional<com::ComError> failed;
        try {
            // Nobody else works on the database while it is replaced; the restore program gets
            // the one connection beside the caller's own.
            takeExclusive(*server, (ownBackend() ? 1 : 0) + 1);
            // In a single transaction that stops at the first error, a failed restore rolls back
            // and the earlier contents remain. Without a dbname argument pg_restore would only
            // print a script; host, login and password still come from the environment.
            runTool(QStringLiteral("pg_restore"),
                    {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
                     QStringLiteral("--exit-on-error"), QStringLiteral("--no-password"),
                     QStringLiteral("--dbname=dbname=") + conninfoValue(Name()), file});
        } catch (const com::ComError& e) {
            failed = e;
        }
        try {
            // Runs after success and failure alike, since takeExclusive may have lowered the limit
            // before failing. Exclusive use goes back to 1, otherwise the limit is removed.
            setConnectionLimit(*server, m_exclusive ? 1 : -1);
        } catch (const com::ComError& e) {
            // The first error is the one reported; a failure to reset the limit must not hide why
            // the restore failed.
            if (!failed)
                failed = e;
        }
        server->Close();
        if (failed)
            throw *failed;
        // The restore made every object again, the text columns' collation included, so what the
        // caller's idle connection prepared describes objects that are gone: the server refuses
        // those statements ("cached plan must not change result type"). Closed, the connection
        // prepares afresh in its next unit of work.
        if (m_database->State() == Velkor::cnsIdle || m_database->State() == Velkor::cnsClosing)
            while (m_database->Tick() != Velkor::cnsClosed) {
            }
    } catch (const com::ComError& e) {
        pending = e;
    }
    if (pending)
        raiseAgain(*pending);
    return true;
}

} // namespace PelmoraData
