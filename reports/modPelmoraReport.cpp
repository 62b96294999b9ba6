#include "reports/modPelmoraReport.h"

#include "data/resources/resources.h"
#include "platform/com/comerror.h"

namespace PelmoraRpt {

namespace {
thread_local TravinLib::IResourcesPtr t_resources;
}

TravinLib::IResourcesPtr LibraryResources() { return t_resources; }

void setLibraryResources(TravinLib::IResourcesPtr resources) { t_resources = std::move(resources); }

TravinLib::IResourcesPtr EnsureLibraryResources()
{
    if (!t_resources)
        t_resources = std::make_shared<PelmoraData::Resources>();
    return t_resources;
}

void RaiseError(int32_t Number, const QString& Source, const QString& Description)
{
    const QString source = Source.isEmpty() ? QString::fromLatin1(kAppTitle) : Source;
    QString text = Description;
    if (text.isEmpty()) {
        // Without the host's resources the text comes from the built-in table, so the real error
        // is never hidden behind a missing object.
        const TravinLib::IResourcesPtr resources = t_resources ? t_resources : std::make_shared<PelmoraData::Resources>();
        text = resources->GetString(Number);
    }
    com::raiseApp(Number, source, text);
}

QString FirstLine(const QString& Text)
{
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text.at(i).unicode();
        if (c == u'\r' || c == u'\n' || c == u'\u2028' || c == u'\u2029')
            return Text.left(i);
    }
    return Text;
}

QString FitText(TravinLib::IRenderTarget& Target, float Width, QString& Text)
{
    // The longest head that fits, the whole text first. A longer head is never narrower, so the
    // cut is found by halving: a few measurements, however long the text (cutting one character
    // at a time measured the text once per character).
    if (Text.isEmpty() || Target.TextWidth(Text) <= Width)
        return Text;
    // The low half of a pair goes with its high half: cuts fall between whole characters.
    auto whole = [&](qsizetype n) {
        return n > 0 && Text.at(n).isLowSurrogate() && Text.at(n - 1).isHighSurrogate() ? n - 1 : n;
    };
    qsizetype fits = 0;              // the longest head known to fit (none fits: empty)
    qsizetype tooLong = Text.size(); // the shortest head known not to
    while (true) {
        const qsizetype mid = whole(fits + (tooLong - fits) / 2);
        if (mid <= fits) {
            // No cut left between the two but fits + 1 (or its pair).
            qsizetype next = fits + 1;
            if (next < tooLong && whole(next) == fits)
                ++next;
            if (next >= tooLong)
                break;
            if (Target.TextWidth(Text.left(next)) <= Width)
                fits = next;
            else
                tooLong = next;
            continue;
        }
        if (Target.TextWidth(Text.left(mid)) <= Width)
            fits = mid;
        else
            tooLong = mid;
    }
    Text.truncate(fits);
    return Text;
}

QString ItemKey(int32_t ID) { return QString::number(ID) + QLatin1Char('~'); }

printer::PrinterPtr FirstPrinter()
{
    const std::vector<printer::PrinterPtr> all = printer::Printers();
    return all.empty() ? nullptr : all.front();
}

} // namespace PelmoraRpt
