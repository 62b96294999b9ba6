#include "shell/mainwindow/clsHollydays.h"

#include "interfaces/ICalendar.h"
#include "platform/com/comerror.h"
#include "shell/modPelmoraShell.h"

#include <cstdint>

namespace PelmoraShell {

namespace {

// The program's resources as a holiday calendar.
TravinLib::ICalendarPtr calendar()
{
    const TravinLib::IResourcesPtr& res = State().Resources;
    if (!res)
        com::raiseVb(com::vbeObjectNotSet);
    auto cal = std::dynamic_pointer_cast<TravinLib::ICalendar>(res);
    if (!cal)
        com::raiseVb(com::vbeTypeMismatch);
    return cal;
}

// One walk over the holidays of the time window; Visit returns false to end it. The calendar
// keeps one walk at a time, so every caller starts its own.
template <class Visit>
void walkHolidays(TravinLib::ICalendar& cal, VarnettaLib::IViewPort& View, Visit visit)
{
    const double start = View.Start();
    double t0 = 0;
    double t1 = 0;
    QString name;
    int32_t level = 0;
    bool more = cal.GetFirst(start, start + View.Interval(), t0, t1, name, level);
    while (more) {
        if (!visit(t0, t1, name, level))
            return;
        more = cal.GetNext(t0, t1, name, level);
    }
}

} // namespace

void clsHollydays::Render(TravinLib::IRenderTarget& Target, VarnettaLib::IViewPort& View)
{
    // The calendar is reached before the target is touched, so a missing one leaves it as it was.
    const TravinLib::ICalendarPtr cal = calendar();
    const TravinLib::OleColor back = Target.BackColor();
    const double start = View.Start();
    walkHolidays(*cal, View, [&](double t0, double t1, const QString&, int32_t level) {
        switch (level) {
        case 0:
            Target.FillColor(back);
            break;
        case 1:
            Target.FillColor(kHolidayLevel1Color);
            break;
        case 2:
            Target.FillColor(kHolidayLevel2Color);
            break;
        default:
            break; // the fill colour in use stays
        }
        const double top = static_cast<double>(Target.ScaleTop());
        const double height = static_cast<double>(Target.ScaleHeight());
        Target.Box(static_cast<float>(t0 - start), static_cast<float>(top + height / 2),
                   static_cast<float>(t1 - start), static_cast<float>(top + height), true);
        return true;
    });
    Target.FillColor(back);
}

QString clsHollydays::Name(float X, VarnettaLib::IViewPort& View)
{
    const double at = View.Start() + static_cast<double>(X);
    QString result;
    walkHolidays(*calendar(), View, [&](double t0, double t1, const QString& name, int32_t) {
        if (at >= t0 && at <= t1) {
            result = name;
            return false;
        }
        return true;
    });
    return result;
}

} // namespace PelmoraShell
