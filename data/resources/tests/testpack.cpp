// A language pack for the tests, "Pelmora9999": its own string table under ":/Pelmora9999" and
// two holidays, made by the same Resources class the real packs use.
#include "data/resources/resources.h"
#include "platform/com/classregistry.h"

namespace {

PelmoraData::HolidayTable holidays(PelmoraData::Resources& res)
{
    PelmoraData::HolidayTable t;
    t.Add(QStringLiteral("Testdag"), res.HolidayByDate(6, 5));
    t.Add(QString::fromUtf8("P\xc3\xa5" "skedag"), res.HolidayByEaster(0));
    return t;
}

} // namespace

PELMORA_REGISTER_SERVER(reg)
{
    reg.registerClass(QStringLiteral("Pelmora9999.Resources"), QStringLiteral("{6F1D2C3B-9999-4E8A-9C1D-5A7B3E2F9999}"),
                      [] { return std::make_shared<PelmoraData::Resources>(QStringLiteral(":/Pelmora9999"), &holidays); });
}
