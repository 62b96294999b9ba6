#include "common/itemkeys.h"

#include "platform/com/comerror.h"
#include "platform/com/variant.h"

#include <charconv>

namespace common {

// Keys are made once per block of a list of thousands of activities, so they are written into a
// buffer and copied once, without temporaries. A 32-bit number takes at most 11 characters.
QString ItemKey(int32_t id)
{
    char buf[12];
    buf[0] = '~';
    const char* end = std::to_chars(buf + 1, buf + sizeof buf, id).ptr;
    return QString::fromLatin1(buf, end - buf);
}

QString EventKey(int32_t eventId, int32_t instance)
{
    char first[12], second[12];
    first[0] = '~';
    second[0] = '~';
    const char* firstEnd = std::to_chars(first + 1, first + sizeof first, eventId).ptr;
    const char* secondEnd = std::to_chars(second + 1, second + sizeof second, instance).ptr;
    QString key(static_cast<qsizetype>((firstEnd - first) + (secondEnd - second)), Qt::Uninitialized);
    QChar* out = key.data();
    for (const char* c = first; c != firstEnd; ++c)
        *out++ = QLatin1Char(*c);
    for (const char* c = second; c != secondEnd; ++c)
        *out++ = QLatin1Char(*c);
    return key;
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
