#pragma once
// The stored queries of the Pelmora database: the only statements the data layer runs against
// its tables, by name, with positional typed parameters. Each entry holds one text for both
// engines and a PostgreSQL text only where the engines differ. This library registers the
// entries; it runs nothing itself (platform/ado does).
#include "platform/ado/catalogue.h"

namespace PelmoraData {

// Adds every stored query to the catalogue (an entry already there is replaced).
void registerStoredQueries(ado::QueryCatalogue& catalogue);

} // namespace PelmoraData
