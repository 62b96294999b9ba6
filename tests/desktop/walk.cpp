/*
 * Judges a window from outside its program. The size limits come from running xprop in the bench's
 * environment and parsing its printed text; the frame and its extents are already in the Window.
 * The two are combined into readable problem lines, and an empty list means that no check failed.
 */
#include "tests/desktop/walk.h"

#include <QProcess>
#include <QRegularExpression>

namespace pelmora::desktop {

SizeHints sizeHints(const Desktop& d, const Window& w)
{
    SizeHints hints;
    QProcess xprop;
    xprop.setProcessEnvironment(d.environment());
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w.id), QStringLiteral("WM_NORMAL_HINTS")});
    // On a timeout or a failed start both limits stay unset, so fixed() is false and a caller
    // expecting a fixed window gets a problem line.
    if (!xprop.waitForFinished(10000))
        return hints;
    const QString text = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    const auto size = [&](const char* what) -> std::optional<QSize> {
        const QRegularExpression re(QStringLiteral("program specified %1 size: (\\d+) by (\\d+)").arg(QString::fromLatin1(what)));
        const auto m = re.match(text);
        if (!m.hasMatch())
            return std::nullopt;
        return QSize(m.captured(1).toInt(), m.captured(2).toInt());
    };
    hints.minimum = size("minimum");
    hints.maximum = size("maximum");
    return hints;
}

// Without fixed, resizability is not judged, but the strip check still runs: sides of 1 and a
// bottom of 6 report 5 pixels.
QStringList windowProblems(const Desktop& d, const Window& w, std::optional<bool> fixed)
{
    QStringList out;
    const QString name = QStringLiteral("\"%1\"").arg(w.title);
    if (!d.screen().contains(w.frame))
        out << name + QStringLiteral(": the frame leaves the screen");
    const SizeHints hints = sizeHints(d, w);
    if (fixed && hints.fixed() != *fixed)
        out << name + (*fixed ? QStringLiteral(": can be resized, though its size is fixed")
                              : QStringLiteral(": cannot be resized"));
    // The manager draws its resize handle only under windows that can be resized.
    if (hints.fixed() && w.extents.bottom() > std::max(w.extents.left(), w.extents.right()))
        out << name + QStringLiteral(": a strip of %1 pixels under a fixed window").arg(w.extents.bottom() - w.extents.left());
    return out;
}

} // namespace pelmora::desktop
