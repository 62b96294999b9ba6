#pragma once
// The configuration tool's suites open the installation's keyed file database as the program
// does: by the file provider, with the key from the machine settings.
#include "connection/database.h"
#include "platform/ado/ado.h"

#include <QString>
#include <memory>

namespace configtest {

inline std::shared_ptr<Velkor::Database> openKeyed(const QString& file, const QString& key)
{
    auto db = std::make_shared<Velkor::Database>();
    db->setProvider(ado::kJetProvider);
    db->setName(file);
    db->setPassword(key);
    db->Connection()->Open();
    return db;
}

} // namespace configtest
