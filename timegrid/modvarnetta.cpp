/*
 * Supplies float comparison, generated keys and the reusable texts that caption fitting measures.
 */
#include "timegrid/modvarnetta.h"

#include "platform/com/comerror.h"

#include <array>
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
    // Testing before the increment keeps the signed counter from overflowing; once at the limit it
    // stays there, so later calls raise too.
    if (g_keyCounter == std::numeric_limits<int32_t>::max())
        com::raiseVb(com::vbeOverflow, QStringLiteral("VarnettaLib"));
    ++g_keyCounter;
    return QStringLiteral("{EBCB0FAE-493B-11D5-B098-00485485426E}.") + QString::number(g_keyCounter);
}

QString& detail::measuredStart()
{
    thread_local QString text;
    return text;
}

const QString* detail::singleCharacter(QChar c)
{
    // Filled on first use and not changed afterwards, so the returned pointers stay valid while
    // the process runs.
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> made;
        for (char16_t i = 0; i < made.size(); ++i)
            made[i] = QString(QChar(i));
        return made;
    }();
    return c.unicode() < texts.size() ? &texts[c.unicode()] : nullptr;
}

} // namespace VarnettaLib::modVarnetta
