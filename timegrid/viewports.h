#pragma once
// Viewports: the time-window manager of a block view. It holds the host's time scales in the
// order added, keeps one selected (View), keeps a master date across switches between scales,
// steps the selected scale through time, and turns the selected scale's lines into a stream of
// events for every listener. Created by "VarnettaLib.Viewports".
//
// It checks what it is handed: a position that holds no scale raises 9 and stores nothing, a
// missing scale raises 91, and a scale whose line moments stop growing ends Enumerate with 5
// rather than looping for ever. Errors raised by a scale pass through unchanged.
#include "interfaces/IResources.h"
#include "platform/com/events.h"
#include "platform/com/object.h"
#include "timegrid/iviewport.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace VarnettaLib {

inline constexpr const char* kViewportsProgId = "VarnettaLib.Viewports";
inline constexpr const char* kViewportsClsid = "{6D3C1A52-8F0B-4E27-A5C4-2B9E7D41F3A8}";

// The event interface __Viewports (C++ reserves names with two underscores). Raised
// synchronously; Dtg and Name are passed by value.
class ViewportsEvents {
public:
    virtual ~ViewportsEvents() = default;
    virtual void OnClear() {}
    virtual void OnSection(double Dtg, const QString& Name) { (void)Dtg, (void)Name; }
    virtual void OnMajor(double Dtg, const QString& Name) { (void)Dtg, (void)Name; }
    virtual void OnMinor(double Dtg, const QString& Name) { (void)Dtg, (void)Name; }
};

class Viewports : public virtual com::Object {
public:
    Viewports() = default;

    // Listeners of the events.
    com::EventSource<ViewportsEvents>& Events() { return m_events; }

    // The scale at a 1-based position; 9 outside 1 to Count.
    IViewPortPtr Item(int32_t Index) const;
    int32_t Count() const { return static_cast<int32_t>(m_scales.size()); }
    // The scales in order (what For Each walks).
    const std::vector<IViewPortPtr>& NewEnum() const { return m_scales; }
    auto begin() const { return m_scales.begin(); }
    auto end() const { return m_scales.end(); }

    // Appends the scale and sets its Start to the master date; returns the new count. Neither
    // selects it nor hands it the resources. A missing scale raises 91.
    int32_t Add(const IViewPortPtr& NewViewport);
    // Removes the first scale that is that very object; nothing when none is.
    void Remove(const IViewPortPtr& Index);
    // Removes the scale at a position; 9 outside 1 to Count.
    void Remove(int32_t Index);

    // The scale at View; 9 when there is none.
    IViewPortPtr SelectedItem() const;
    // Raises OnClear, then the selected scale's sections, majors and minors up to the end of its
    // interval; returns its Start as a whole day number (nearest, halves to even).
    int32_t Enumerate();

    double Start() const;
    // Master date = v, IsNow = false, and the selected scale's Start = the master date.
    void Start(double v);
    double Resolution() const;
    double ScaleOffset(ETimeLine TimeLine) const;
    int32_t View() const { return m_view; }
    // Selects the scale at that position and hands it the master date; 9 (and nothing stored)
    // when the position holds no scale.
    void View(int32_t v);
    double Interval() const;
    // Steps the selected scale; the master date moves by as much as its start did, or to the
    // present for vpNow. Returns the scale's new start.
    double Move(ETimeDelta step);
    bool IsNow() const { return m_isNow; }

    const TravinLib::IResourcesPtr& Resources() const { return m_resources; }
    // Stores the resources and hands them to every scale present.
    void Resources(const TravinLib::IResourcesPtr& v);

    // The master date (what a scale gets when it is added or selected).
    double MasterDate() const { return m_master; }

private:
    using EnumFn = double (IViewPort::*)(int32_t, double&, QString&);
    using EventFn = void (ViewportsEvents::*)(double, const QString&);
    void runLines(IViewPort& s, double start, double end, EnumFn next, EventFn event);

    std::vector<IViewPortPtr> m_scales;
    int32_t m_view = 0;
    double m_master = 0;
    bool m_isNow = false;
    TravinLib::IResourcesPtr m_resources;
    com::EventSource<ViewportsEvents> m_events;
};

using ViewportsPtr = std::shared_ptr<Viewports>;

} // namespace VarnettaLib
