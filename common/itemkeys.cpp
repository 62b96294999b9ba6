#include "common/itemkeys.h"

#include "platform/com/comerror.h"
#include "platform/com/variant.h"

namespace common {

QString ItemKey(int32_t id) { return QLatin1Char('~') + QString::number(id); }

QString EventKey(int32_t eventId, int32_t instance)
{
    return QLatin1Char('~') + QString::number(eventId) + QLatin1Char('~') + QString::number(instance);
}

int32_t KeyID(const QString& key)
{
    return com::CLng(com::Variant(com::Val(key.mid(1))));
}

int32_t KeyInstance(const QString& key)
{
    const qsizetype at = key.indexOf(QLatin1Char('~'), 1);
    if (at < 0)
        com::raiseVb(com::vbeTypeMismatch, QStringLiteral("common.KeyInstance"));
    // CLng on text raises 13 for anything that is not a number, "" included.
    return com::CLng(com::Variant(key.mid(at + 1)));
}

} // namespace common
