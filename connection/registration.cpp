#include "connection/database.h"
#include "connection/transaction.h"
#include "platform/com/classregistry.h"

// The library's classes, creatable by identifier. A Transaction made this way has no Database
// until StartTransaction's Init gives it one.
PELMORA_REGISTER_SERVER(reg)
{
    reg.registerClass(Velkor::kDatabaseProgId, Velkor::kDatabaseClsid,
                      [] { return std::make_shared<Velkor::Database>(); });
    reg.registerClass(Velkor::kTransactionProgId, Velkor::kTransactionClsid,
                      [] { return std::make_shared<Velkor::Transaction>(); });
    reg.registerClass(Velkor::kAuditInfoProgId, Velkor::kAuditInfoClsid,
                      [] { return std::make_shared<Velkor::IAuditInfo>(); });
}
