#pragma once
// Units of work and the audit hook. A Transaction is what Database::StartTransaction returns:
// the connection is open and an ADO transaction has begun. Done(Commit, Force) commits or rolls
// back and, with Force, closes the connection at once. While it is open the busy pointer shows
// the hourglass. Releasing a Transaction that was not done rolls back and closes.
#include "connection/database.h"
#include "platform/com/variant.h"

namespace Velkor {

inline const QString kTransactionProgId = QStringLiteral("Velkor.Transaction");
inline const QString kTransactionClsid = QStringLiteral("{BD406A83-C771-11D4-B6D2-006008CF8A98}");
inline const QString kAuditInfoProgId = QStringLiteral("Velkor.IAuditInfo");
inline const QString kAuditInfoClsid = QStringLiteral("{1228B39B-446D-11D5-B094-00485485426E}");

class __attribute__((visibility("default"))) Transaction : public com::Object {
public:
    Transaction() = default;
    // Runs Done(false, true); never throws (a failure is logged).
    ~Transaction() override;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Ends the unit of work: commit or roll back; Force closes the connection at once.
    void Done(bool commit, bool force);

    bool Begun() const { return m_begun; }

private:
    friend class Database;
    // Called only by Database::StartTransaction: keeps the Database and begins the unit of work
    // when it has not begun; returns Begun.
    bool Init(const DatabasePtr& database, bool rw, const QString& location);

    DatabasePtr m_database;
    bool m_begun = false;
    int16_t m_savedPointer = 0;
};

enum EAuditAction : int32_t { eaaCreate = 0, eaaChange = 1, eaaDelete = 2 };

// Reserved for recording what a unit of work changed: it stores nothing and nothing calls it.
class __attribute__((visibility("default"))) IAuditInfo : public com::Object {
public:
    com::Variant OldContent() const { return com::Variant(); }
    void setOldContent(const com::Variant&) {}
    com::Variant NewContent() const { return com::Variant(); }
    void setNewContent(const com::Variant&) {}
    void Commit(EAuditAction) {}
};

} // namespace Velkor
