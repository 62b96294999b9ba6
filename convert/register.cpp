// The converter library's self-registration: the converter, the callback class of the readers
// and the demonstration data.
#include "convert/Converter.h"
#include "convert/clsPopulate.h"
#include "interfaces/IFilterEvents.h"
#include "platform/com/classregistry.h"

PELMORA_REGISTER_SERVER(reg)
{
    using namespace PelmoraConvert;
    reg.registerClass(kConvertProgId, kConvertClsid, [] { return std::make_shared<Converter>(); });
    reg.registerClass(kIFilterEventsProgId, kIFilterEventsClsid, [] { return std::make_shared<IFilterEvents>(); });
    reg.registerClass(kPopulateProgId, kPopulateClsid, [] { return std::make_shared<clsPopulate>(); });
}
