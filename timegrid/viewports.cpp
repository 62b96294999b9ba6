/*
 * Drives the selected time scale and reports its lines to the listeners. Calls on the selected
 * scale go through SelectedItem, so they raise 9 until View has stored a valid position; m_view
 * starts at 0, which no scale can hold. m_master is the date shared between scales: Add and View
 * copy it into a scale, while Start and Move change it.
 */
#include "timegrid/viewports.h"

#include "common/clock.h"
#include "platform/com/comerror.h"
#include "timegrid/vbnumeric.h"

#include <algorithm>

namespace VarnettaLib {

namespace {
const QString kSource = QStringLiteral("VarnettaLib.Viewports");
}

IViewPortPtr Viewports::Item(int32_t Index) const
{
    if (Index < 1 || Index > Count())
        com::raiseVb(com::vbeSubscript, kSource);
    return m_scales[static_cast<size_t>(Index - 1)];
}

int32_t Viewports::Add(const IViewPortPtr& NewViewport)
{
    // Checked before the list is touched, so a missing scale is never stored.
    if (!NewViewport)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    m_scales.push_back(NewViewport);
    NewViewport->Start(m_master);
    return Count();
}

void Viewports::Remove(const IViewPortPtr& Index)
{
    // The comparison is by object identity, so a scale added twice keeps its second entry.
    const auto it = std::find(m_scales.begin(), m_scales.end(), Index);
    if (it != m_scales.end())
        m_scales.erase(it);
}

void Viewports::Remove(int32_t Index)
{
    if (Index < 1 || Index > Count())
        com::raiseVb(com::vbeSubscript, kSource);
    m_scales.erase(m_scales.begin() + (Index - 1));
}

IViewPortPtr Viewports::SelectedItem() const { return Item(m_view); }

void Viewports::runLines(IViewPort& s, double start, double end, EnumFn next, EventFn event)
{
    double d = start;
    QString name;
    double previous = 0;
    for (int32_t offset = 0;; ++offset) {
        const double r = (s.*next)(offset, d, name);
        // A moment that does not grow would never reach the end (NaN included).
        if (offset > 0 && !(r > previous))
            com::raiseVb(com::vbeInvalidCall, kSource);
        if (r >= end)
            return;
        m_events.raise(event, d, name);
        previous = r;
        // Stops before ++offset would overflow.
        if (offset == INT32_MAX)
            com::raiseVb(com::vbeOverflow, kSource);
    }
}

int32_t Viewports::Enumerate()
{
    // The local pointer keeps the scale alive even if a listener removes it from the list.
    const IViewPortPtr s = SelectedItem();
    const double end = s->Interval() + s->Start();
    m_events.raise(&ViewportsEvents::OnClear);
    runLines(*s, s->Start(), end, &IViewPort::EnumSection, &ViewportsEvents::OnSection);
    runLines(*s, s->Start(), end, &IViewPort::EnumMajor, &ViewportsEvents::OnMajor);
    runLines(*s, s->Start(), end, &IViewPort::EnumMinor, &ViewportsEvents::OnMinor);
    return toLong(s->Start());
}

double Viewports::Start() const { return SelectedItem()->Start(); }

void Viewports::Start(double v)
{
    // Fetched first, so error 9 leaves m_master and m_isNow unchanged.
    const IViewPortPtr s = SelectedItem();
    m_master = v;
    m_isNow = false;
    s->Start(m_master);
}

double Viewports::Resolution() const { return SelectedItem()->Resolution(); }

double Viewports::ScaleOffset(ETimeLine TimeLine) const { return SelectedItem()->ScaleOffset(TimeLine); }

void Viewports::View(int32_t v)
{
    const IViewPortPtr s = Item(v);
    m_view = v;
    s->Start(m_master);
}

double Viewports::Interval() const { return SelectedItem()->Interval(); }

double Viewports::Move(ETimeDelta step)
{
    const IViewPortPtr s = SelectedItem();
    const double old = s->Start();
    const double moved = s->Move(step);
    m_isNow = step == vpNow;
    // With old 100, master 110 and moved 107, the master becomes 117, keeping its distance of 10.
    m_master = m_isNow ? common::Now() : (moved + m_master) - old;
    return moved;
}

void Viewports::Resources(const TravinLib::IResourcesPtr& v)
{
    m_resources = v;
    const std::vector<IViewPortPtr> scales = m_scales; // a scale may not change the list under us
    for (const auto& s : scales)
        if (s)
            s->LoadResources(v);
}

} // namespace VarnettaLib
