// The data library's self-registration: the session root, the machine settings, the recurrence
// rules, and the stored queries that the library's members run.
#include "data/Registry.h"
#include "data/Root.h"
#include "data/StgMSJET.h"
#include "data/StgMSSQL.h"
#include "data/queries/storedqueries.h"
#include "data/recur/recur.h"
#include "platform/ado/catalogue.h"
#include "platform/com/classregistry.h"

PELMORA_REGISTER_SERVER(reg)
{
    using namespace PelmoraData;
    reg.registerClass(kRootProgId, kRootClsid, [] { return Root::create(); });
    reg.registerClass(kRegistryProgId, kRegistryClsid, [] { return std::make_shared<Registry>(); });
    reg.registerClass(kStgMSJETProgId, kStgMSJETClsid, [] { return std::make_shared<StgMSJET>(); });
    reg.registerClass(kStgMSSQLProgId, kStgMSSQLClsid, [] { return std::make_shared<StgMSSQL>(); });
    RegisterRecurClasses(reg);
    registerStoredQueries(ado::QueryCatalogue::instance());
}
