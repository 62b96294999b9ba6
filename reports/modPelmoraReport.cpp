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

QString FitText(TravinLib::IRenderTarget& Target, float Width, QString& Text)
{
    qsizetype n = Text.size();
    while (true) {
        const float w = Target.TextWidth(Text);
        if (w <= Width || n <= 0)
            break;
        --n;
        // The low half of a pair goes with its high half.
        if (n > 0 && Text.at(n).isLowSurrogate() && Text.at(n - 1).isHighSurrogate())
            --n;
        Text.truncate(n);
    }
    return Text;
}

QString ItemKey(int32_t ID) { return QString::number(ID) + QLatin1Char('~'); }

printer::PrinterPtr FirstPrinter()
{
    const std::vector<printer::PrinterPtr> all = printer::Printers();
    return all.empty() ? nullptr : all.front();
}

} // namespace PelmoraRpt
