#include "timegrid/modvarnetta.h"

#include "platform/com/comerror.h"

#include <cstdint>
#include <limits>

namespace VarnettaLib::modVarnetta {

namespace {
int32_t g_keyCounter = 0;
}

float Min(float a, float b) { return a < b ? a : b; }

float Max(float a, float b) { return a > b ? a : b; }

QString NewKey()
{
    if (g_keyCounter == std::numeric_limits<int32_t>::max())
        com::raiseVb(com::vbeOverflow, QStringLiteral("VarnettaLib"));
    ++g_keyCounter;
    return QStringLiteral("{EBCB0FAE-493B-11D5-B098-00485485426E}.") + QString::number(g_keyCounter);
}

} // namespace VarnettaLib::modVarnetta

namespace VarnettaLib::modVarnetta {

QString FittingText(const QString& Text, float Room, const std::function<float(const QString&)>& Width)
{
    if (Text.isEmpty())
        return Text;
    // Most captions of a crowded grid do not fit even their first character, whose width the
    // surface has measured before: ask that first.
    if (Width(Text.left(1)) > Room)
        return QString();
    if (Width(Text) <= Room)
        return Text;
    qsizetype fits = 1, tooLong = Text.size();
    while (tooLong - fits > 1) {
        const qsizetype mid = fits + (tooLong - fits) / 2;
        if (Width(Text.left(mid)) <= Room)
            fits = mid;
        else
            tooLong = mid;
    }
    return Text.left(fits);
}

} // namespace VarnettaLib::modVarnetta
