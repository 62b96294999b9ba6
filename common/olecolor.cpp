#include "common/olecolor.h"

#include "platform/com/comerror.h"

#include <QGuiApplication>

namespace common {

namespace {

struct RoleEntry {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Indexed by system colour; the role that plays the same part on a Qt desktop.
constexpr RoleEntry kSystemRoles[] = {
    {QPalette::Active, QPalette::Button},           // scroll bars
    {QPalette::Active, QPalette::Dark},             // desktop
    {QPalette::Active, QPalette::Highlight},        // active title bar
    {QPalette::Active, QPalette::Mid},              // inactive title bar
    {QPalette::Active, QPalette::Window},           // menu bar
    {QPalette::Active, QPalette::Base},             // window background
    {QPalette::Active, QPalette::Shadow},           // window frame
    {QPalette::Active, QPalette::WindowText},       // menu text
    {QPalette::Active, QPalette::Text},             // window text
    {QPalette::Active, QPalette::HighlightedText},  // title bar text
    {QPalette::Active, QPalette::Button},           // active border
    {QPalette::Inactive, QPalette::Button},         // inactive border
    {QPalette::Active, QPalette::Dark},             // application workspace
    {QPalette::Active, QPalette::Highlight},        // highlight
    {QPalette::Active, QPalette::HighlightedText},  // highlight text
    {QPalette::Active, QPalette::Button},           // button face
    {QPalette::Active, QPalette::Dark},             // button shadow
    {QPalette::Disabled, QPalette::Text},           // grey text
    {QPalette::Active, QPalette::ButtonText},       // button text
    {QPalette::Disabled, QPalette::WindowText},     // inactive caption text
    {QPalette::Active, QPalette::Light},            // 3D highlight
    {QPalette::Active, QPalette::Shadow},           // 3D dark shadow
    {QPalette::Active, QPalette::Midlight},         // 3D light
    {QPalette::Active, QPalette::ToolTipText},      // info text
    {QPalette::Active, QPalette::ToolTipBase},      // info background
};
static_assert(std::size(kSystemRoles) == vbInfoBackground + 1);

const QString kSource = QStringLiteral("common.OleColor");

} // namespace

void systemColorRole(int index, QPalette::ColorGroup& group, QPalette::ColorRole& role)
{
    if (index < 0 || index > vbInfoBackground)
        com::raiseVb(com::vbeInvalidCall, kSource);
    group = kSystemRoles[index].group;
    role = kSystemRoles[index].role;
}

QColor toQColor(OleColor color, const QPalette& palette)
{
    if (color == kNoColor)
        return {};
    const auto bits = static_cast<uint32_t>(color);
    if (bits & kSystemColorFlag) {
        if (bits & 0x7FFFFF00u)
            com::raiseVb(com::vbeInvalidCall, kSource);
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        systemColorRole(static_cast<int>(bits & 0xFF), group, role);
        return palette.color(group, role);
    }
    // The byte above blue is ignored, as the platform did for its palette-relative forms.
    return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                  static_cast<int>((bits >> 16) & 0xFF));
}

QColor toQColor(OleColor color)
{
    return toQColor(color, qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette()
                                                                                          : QPalette());
}

OleColor fromQColor(const QColor& color)
{
    if (!color.isValid())
        return kNoColor;
    const QColor rgb = color.toRgb();
    return RGB(rgb.red(), rgb.green(), rgb.blue());
}

} // namespace common
