#pragma once
// ITravinStorage: what the system does with the shared database as a whole, whatever engine holds
// it: back it up and restore it under a name, take and release exclusive use, and rename it.
// One provider per engine implements it (the file engine's StgMSJET and the server's StgMSSQL);
// Root.Storage hands out the one that fits a connection, holding the Database to work on.
// Providers hold no rows and run no stored queries.
#include "platform/com/object.h"

#include <QString>
#include <memory>

namespace Velkor {
class Database;
}

namespace TravinLib {

inline constexpr const char* kIID_ITravinStorage = "{46EBAA02-1880-489C-8A57-BD6C58D6F2A6}";

class ITravinStorage : public virtual com::Object {
public:
    // The Database the provider works on (none at first).
    virtual std::shared_ptr<Velkor::Database> Database() const = 0;
    virtual void setDatabase(std::shared_ptr<Velkor::Database> NewCnx) = 0;
    // The database's name as the engine knows it.
    virtual QString Name() const = 0;
    // Renames the database, where the provider supports it.
    virtual void setName(const QString& NewName) = 0;
    // The exclusive state last set through this provider.
    virtual bool Exclusive() const = 0;
    // Takes (true) or releases (false) exclusive use.
    virtual void setExclusive(bool NewExclusive) = 0;
    // See each provider.
    virtual bool Delete() = 0;
    // True when the backup was made.
    virtual bool Backup(const QString& BackupName) = 0;
    // True when the database was restored.
    virtual bool Restore(const QString& BackupName) = 0;
};

using ITravinStoragePtr = std::shared_ptr<ITravinStorage>;

} // namespace TravinLib
