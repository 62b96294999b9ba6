#include "connection/database.h"

#include "common/format.h"
#include "connection/datalinkbinding.h"
#include "connection/transaction.h"
#include "connection/velkorlog.h"
#include "platform/com/comerror.h"
#include "platform/registry/settingsstore.h"

#include <QFile>
#include <QThread>
#include <vector>

namespace Velkor {

namespace {

const QString kSource = QStringLiteral("Velkor");
const QString kDataSource = QStringLiteral("Data Source");
const QString kJetPassword = QStringLiteral("Jet OLEDB:Database Password");
const QString kJetWorkgroup = QStringLiteral("Jet OLEDB:System Database");
const QString kUserId = QStringLiteral("User Id");
const QString kInitialCatalog = QStringLiteral("Initial Catalog");
const QString kPassword = QStringLiteral("Password");
// The data-link string read from a file is at most this long, its terminator included.
constexpr int32_t kStorageBufferChars = 4096;
constexpr uint32_t kCreateAlways = 2;
constexpr int kStartAttempts = 3;
constexpr unsigned long kBusyPauseMs = 250;

// A server login finds its password the way every libpq client does: the password file
// (~/.pgpass or $PGPASSFILE), a service file, or peer/GSSAPI authentication. The machine setting
// PasswordFile may name a password file for the whole installation; it reaches libpq as
// PGPASSFILE unless the user has chosen a file of their own.
void applyInstallationPasswordFile()
{
    static QByteArray applied; // what this library put into PGPASSFILE
    const QByteArray current = qgetenv("PGPASSFILE");
    if (!current.isEmpty() && current != applied)
        return;
    const QString file = registry::SettingsStore::machine().text(QStringLiteral("SOFTWARE\\Travin Software\\Pelmora"),
                                                                  QStringLiteral("PasswordFile"));
    if (file.isEmpty()) {
        if (!applied.isEmpty())
            qunsetenv("PGPASSFILE");
        applied.clear();
        return;
    }
    applied = QFile::encodeName(file);
    qputenv("PGPASSFILE", applied);
}

QString resultText(int32_t hr)
{
    return QStringLiteral("0x") + QString::number(static_cast<uint32_t>(hr), 16).toUpper().rightJustified(8, u'0');
}

} // namespace

Database::Database() : m_connection(std::make_shared<ado::Connection>())
{
    m_connection->setProvider(ado::kJetProvider);
    m_isJet = true;
    m_state = cnsClosed;
    m_connection->setMode(ado::adModeReadWrite);
}

Database::~Database() = default;

void Database::setName(const QString& newName)
{
    m_name = newName;
    m_connection->setProperty(kDataSource, newName);
    // Every open applies the remembered connection string again: it must name the new source too
    // (a renamed file database would otherwise be opened under its old name).
    if (!m_connectionString.isEmpty())
        m_connectionString = m_connection->ConnectionString();
}

QString Database::Name() const
{
    return m_name;
}

void Database::setPassword(const QString& newPasswd)
{
    bool ok = true;
    try {
        m_connection->setProperty(kJetPassword, newPasswd);
    } catch (const com::ComError&) {
        ok = false;
    }
    try {
        m_connectionString = m_connection->ConnectionString();
    } catch (const com::ComError&) {
        ok = false;
    }
    m_password = ok ? newPasswd : QString();
    // The server provider has no database password: expected there, a surprise on the file engine.
    if (!ok && m_isJet)
        logEntry(QStringLiteral("Database.Password - the database password could not be applied; none is kept"));
}

QString Database::Password() const
{
    return m_password;
}

void Database::setWorkgroup(const QString& newWorkgroup)
{
    if (!newWorkgroup.isEmpty())
        m_connection->setProperty(kJetWorkgroup, newWorkgroup);
}

QString Database::Workgroup() const
{
    const com::Variant v = m_connection->Property(kJetWorkgroup);
    return v.isNothingLike() ? QString() : com::CStr(v);
}

void Database::Authenticate(int32_t userKey, const QString& passwd)
{
    m_connection->setProperty(kUserId, com::Variant(userKey));
    m_connection->setProperty(kPassword, passwd);
}

void Database::Authenticate2(const QString& user, const QString& passwd)
{
    m_connection->setProperty(kUserId, user);
    m_connection->setProperty(kPassword, passwd);
}

void Database::setProvider(const QString& newProvider)
{
    m_isJet = newProvider.contains(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive);
    m_connection->setProvider(newProvider);
}

QString Database::Provider() const
{
    return m_connection->Provider();
}

bool Database::IsOnline() const
{
    return m_state != cnsFault;
}

EConnState Database::Tick()
{
    switch (m_state) {
    case cnsFault:
        if (m_connection->State() != ado::adStateClosed)
            closeConnection();
        break;
    case cnsClosing:
        closeConnection();
        m_state = cnsClosed;
        break;
    case cnsIdle:
        m_state = cnsClosing;
        break;
    case cnsClosed:
    case cnsOpen:
        break;
    }
    return m_state;
}

TransactionPtr Database::StartTransaction(bool rw, const QString& location)
{
    auto transaction = std::make_shared<Transaction>();
    int32_t number = 0;
    QString description;
    for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
        bool busy = false;
        number = 0;
        description.clear();
        try {
            transaction->Init(shared_from_this(), rw, location);
        } catch (const com::ComError& e) {
            number = e.number();
            description = e.description();
            busy = ado::isBusyError(e);
        }
        if (number == 0)
            return transaction;
        transaction->Done(false, false);
        // Another client's write outlasted the busy timeout: give it time to finish before the
        // next attempt. Other failures (the recursion error among them) are tried again at once.
        if (busy && attempt < kStartAttempts)
            QThread::msleep(kBusyPauseMs * attempt);
    }
    throw com::ComError(number, kSource, description);
}

ado::RecordsetPtr Database::RecordSet(const QString& name, bool ro)
{
    auto rs = std::make_shared<ado::Recordset>();
    rs->Open(name, m_connection, ro ? ado::adOpenForwardOnly : ado::adOpenKeyset,
             ro ? ado::adLockReadOnly : ado::adLockPessimistic, ado::adCmdUnknown);
    return rs;
}

ado::CommandPtr Database::Command(const QString& name, int typ)
{
    auto cmd = std::make_shared<ado::Command>();
    cmd->setActiveConnection(m_connection);
    cmd->setCommandText(name);
    cmd->setCommandType(typ);
    return cmd;
}

void Database::Execute(const QString& sql)
{
    m_connection->Execute(sql, nullptr, ado::adCmdText);
}

ado::ConnectionPtr Database::Connection() const
{
    return m_connection;
}

QString Database::DateTimeString(double dtg) const
{
    if (m_isJet)
        return QLatin1Char('#') + common::FormatDate(dtg, QStringLiteral("mm\\/dd\\/yyyy hh:mm:ss")) + QLatin1Char('#');
    return QLatin1Char('\'') + common::FormatDate(dtg, QStringLiteral("yyyymmdd hh:mm:ss")) + QLatin1Char('\'');
}

bool Database::ReadStorage(QString& fileName)
{
    LoadStringFromStorageFn load = DataLinkLibrary::instance().loadStringFromStorage();
    std::vector<char16_t> buffer(kStorageBufferChars, u'\0');
    const int32_t hr = load(reinterpret_cast<const char16_t*>(fileName.utf16()), buffer.data(), kStorageBufferChars);
    if (hr != 0)
        logEntry(QStringLiteral("Database.ReadStorage - cannot read the data-link file %1 (%2)")
                     .arg(fileName, resultText(hr)));
    buffer.back() = u'\0';
    const QString text = hr == 0 ? QString::fromUtf16(buffer.data()) : QString();
    if (ado::connectionStringHoldsPassword(text))
        logEntry(QStringLiteral("Database.ReadStorage - the data-link file %1 holds a password; it should not")
                     .arg(fileName));
    m_connectionString = text;
    // The connection keeps every property a new text does not name: after a read that gave
    // nothing, it must not go on naming the database it named before.
    if (text.isEmpty())
        forgetDataSource();
    m_connection->setConnectionString(text);
    return false;
}

bool Database::WriteStorage(QString& fileName)
{
    m_connectionString = m_connection->ConnectionString();
    WriteStringToStorageFn write = DataLinkLibrary::instance().writeStringToStorage();
    // No password of any kind goes into the shared folder: every client applies its own.
    const QString text = ado::sanitizeConnectionString(m_connectionString);
    const int32_t hr = write(reinterpret_cast<const char16_t*>(fileName.utf16()),
                             reinterpret_cast<const char16_t*>(text.utf16()), kCreateAlways);
    if (hr != 0)
        logEntry(QStringLiteral("Database.WriteStorage - cannot write the data-link file %1 (%2)")
                     .arg(fileName, resultText(hr)));
    return false;
}

void Database::BeginData(bool /*rw: the connection is always opened for reading and writing*/,
                         const QString& location)
{
    switch (m_state) {
    case cnsOpen:
        logEntry(QStringLiteral("Database.BeginData - Recursive call from: ") + m_location +
                 QStringLiteral(", then ") + location);
        throw com::ComError(kRecursionError, QString(), QString());
    case cnsFault:
    case cnsClosed:
        openConnection();
        break;
    case cnsClosing:
    case cnsIdle:
        m_state = cnsFault;
        BeginTrans();
        m_state = cnsOpen;
        break;
    }
    m_location = location;
}

void Database::EndData(bool commit)
{
    try {
        EndTrans(commit);
    } catch (const com::ComError& e) {
        // The transaction may still be pending: leave the connection to be closed at the next
        // tick and opened afresh at the next begin, rather than stuck in cnsOpen.
        m_state = cnsFault;
        m_location.clear();
        logEntry(QStringLiteral("Database.EndData - %1 failed: %2 (%3)")
                     .arg(commit ? QStringLiteral("commit") : QStringLiteral("rollback"), e.description(),
                          resultText(e.number())));
        throw;
    }
    m_state = cnsIdle;
    m_location.clear();
}

void Database::BeginTrans()
{
    step("BeginTrans");
    m_connection->BeginTrans();
}

void Database::EndTrans(bool commit)
{
    if (commit) {
        step("CommitTrans");
        m_connection->CommitTrans();
    } else {
        step("RollbackTrans");
        m_connection->RollbackTrans();
    }
}

void Database::openConnection()
{
    m_state = cnsFault;
    // A connection left half open by a failed begin is closed first, so the open starts clean.
    if (m_connection->State() != ado::adStateClosed)
        closeConnection();
    if (m_connection->Mode() != ado::adModeReadWrite)
        m_connection->setMode(ado::adModeReadWrite);
    if (!m_password.isEmpty())
        m_connection->setProperty(kJetPassword, m_password);
    if (!m_connectionString.isEmpty())
        m_connection->setConnectionString(m_connectionString);
    else
        m_connectionString = m_connection->ConnectionString();
    if (m_connection->Provider() == ado::kSqlProvider)
        applyInstallationPasswordFile();
    step("Open");
    m_connection->Open(QString(), QString(), QString(), ado::adOptionUnspecified);
    BeginTrans();
    m_state = cnsOpen;
}

void Database::forgetDataSource()
{
    m_connection->setProperty(kDataSource, com::Variant());
    if (m_connection->Provider() == ado::kSqlProvider)
        m_connection->setProperty(kInitialCatalog, com::Variant());
}

void Database::closeConnection()
{
    step("Close");
    m_connection->Close();
}

void Database::step(const char* name)
{
    if (m_stepHook)
        m_stepHook(name);
}

} // namespace Velkor
