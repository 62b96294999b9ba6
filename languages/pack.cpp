// A language pack: the data layer's Resources over this library's root, with the holidays of
// the pack's own holiday file. The build gives each pack its locale number and class identifier.
#include "data/resources/resources.h"
#include "languages/holidayfile.h"
#include "platform/com/classregistry.h"

namespace {

const QString kRoot = QStringLiteral(":/Pelmora" PELMORA_PACK_LCID);

PelmoraData::HolidayTable holidays(PelmoraData::Resources& Res)
{
    return PelmoraLanguages::ReadHolidayFile(Res, kRoot + QStringLiteral("/holidays.tsv"));
}

} // namespace

PELMORA_REGISTER_SERVER(reg)
{
    reg.registerClass(QStringLiteral("Pelmora" PELMORA_PACK_LCID ".Resources"), QStringLiteral(PELMORA_PACK_CLSID),
                      [] { return std::make_shared<PelmoraData::Resources>(kRoot, &holidays); });
}
