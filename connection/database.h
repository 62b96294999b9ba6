#pragma once
// Database: one client's handle on the shared database. It owns exactly one ADO connection,
// opens it when a unit of work begins, keeps it open while units of work follow each other and
// closes it on the second timer tick after the last one ended. It hands out commands and record
// sets, runs SQL text, writes date literals for the two engines, and reads and writes the shared
// folder's data-link file through the data-link library Ostrel, which it loads by name at the
// first call.
//
// What it deliberately does not do: lock (one thread, the Qt event loop), run more than one unit
// of work at a time, or write any password into a data-link file. A server login gets its
// password the way libpq clients do (password file, service file, peer or GSSAPI
// authentication); the Jet database password of the file engine is applied by every client.
//
// Create it with std::make_shared (StartTransaction hands the Database to the unit of work).
#include "platform/ado/ado.h"
#include "platform/com/object.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace Velkor {

class Transaction;
using TransactionPtr = std::shared_ptr<Transaction>;

enum EConnState : int16_t {
    cnsFault = 0,   // an open or a begin did not complete; the connection may be open
    cnsClosed = 1,  // closed (the state at construction)
    cnsClosing = 2, // one tick has passed in cnsIdle; the next tick closes
    cnsIdle = 3,    // the last unit of work ended; the connection is still open
    cnsOpen = 4,    // a unit of work runs with an ADO transaction pending
};

// A nested unit of work on one Database: the application error base plus 191.
constexpr int32_t kRecursionError = static_cast<int32_t>(0x800400BFu);

inline const QString kDatabaseProgId = QStringLiteral("Velkor.Database");
inline const QString kDatabaseClsid = QStringLiteral("{BD406A85-C771-11D4-B6D2-006008CF8A98}");

class __attribute__((visibility("default"))) Database : public com::Object,
                                                       public std::enable_shared_from_this<Database> {
public:
    Database();
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // "Data Source" of the connection: the database file, or the server (host[:port] or socket
    // folder). Get gives the stored value, not the connection's.
    void setName(const QString& newName);
    QString Name() const;
    // The Jet database password (the file engine's key), kept for every later open. Never
    // fails: a provider without the property leaves Password empty, and the failure is logged.
    void setPassword(const QString& newPasswd);
    QString Password() const;
    // "Jet OLEDB:System Database"; an empty text changes nothing.
    void setWorkgroup(const QString& newWorkgroup);
    QString Workgroup() const;
    // "User Id" (as a 32-bit number or as text), then "Password".
    void Authenticate(int32_t userKey, const QString& passwd);
    void Authenticate2(const QString& user, const QString& passwd);
    void setProvider(const QString& newProvider);
    QString Provider() const;
    bool IsOnline() const;
    // Advances the idle state machine and returns the state after it.
    EConnState Tick();
    // Opens a unit of work (three attempts); the error of the last attempt reaches the caller.
    TransactionPtr StartTransaction(bool rw, const QString& location);
    // A new record set on the connection, source `name` (a stored query or SQL text). RO: forward
    // only and read only; otherwise keyset and pessimistic (the updatable form).
    ado::RecordsetPtr RecordSet(const QString& name, bool ro);
    // A new command on the connection; nothing runs and no parameter is added.
    ado::CommandPtr Command(const QString& name, int typ);
    // Runs SQL text; whatever it returns is released at once.
    void Execute(const QString& sql);
    ado::ConnectionPtr Connection() const;
    // A date literal for SQL text: #mm/dd/yyyy hh:mm:ss# for the file engine, 'yyyymmdd hh:mm:ss'
    // otherwise. Dates are stored as numbers and timestamps, so such literals suit messages and
    // hand-written SQL rather than comparisons against stored columns.
    QString DateTimeString(double dtg) const;
    // Reads the connection string from a data-link file; the result is always false. A file that
    // cannot be read leaves an empty connection string and a log entry.
    bool ReadStorage(QString& fileName);
    // Writes the connection string, without any password entry, to a data-link file; the result
    // is always false. A failed write is logged.
    bool WriteStorage(QString& fileName);

    EConnState State() const { return m_state; }

private:
    friend class Transaction;
    friend struct DatabaseTestAccess;

    // Friend operations of Transaction.
    void BeginData(bool rw, const QString& location);
    void EndData(bool commit);
    void BeginTrans();
    void EndTrans(bool commit);
    void openConnection();
    void closeConnection();
    void forgetDataSource();
    // Test seam: called with the name of each connection step ("Open", "Close", "BeginTrans",
    // "CommitTrans", "RollbackTrans") just before it runs; it may throw to make the step fail.
    void step(const char* name);

    ado::ConnectionPtr m_connection;
    QString m_connectionString;
    QString m_name;
    QString m_password;
    EConnState m_state = cnsClosed;
    QString m_location;
    bool m_isJet = true;
    std::function<void(const char*)> m_stepHook;
};

using DatabasePtr = std::shared_ptr<Database>;

} // namespace Velkor
