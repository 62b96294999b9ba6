// The data library's self-registration.
#include "data/Registry.h"
#include "platform/com/classregistry.h"

PELMORA_REGISTER_SERVER(reg)
{
    reg.registerClass(PelmoraData::kRegistryProgId, PelmoraData::kRegistryClsid,
                      [] { return std::make_shared<PelmoraData::Registry>(); });
}
