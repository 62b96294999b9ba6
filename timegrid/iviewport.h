#pragma once
// IViewPort: the contract of one time scale of a block view (part of a day, day, week, month,
// quarter year, half year). The host program implements it; this library only calls it, through
// Viewports. The class is public and usable as it stands: its own members do nothing (zero
// values, an empty name, false), so a scale overrides only what it offers.
// Dates are OLE automation dates (days since 30 December 1899); spans are in days.
#include "interfaces/IResources.h"
#include "platform/com/object.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace VarnettaLib {

// Kind of scale line.
enum ETimeLine : int32_t {
    vpNone = 0,
    vpMinor = 1,
    vpMajor = 2,
    vpSection = 3,
};

// Step of a move.
enum ETimeDelta : int32_t {
    vpFBwd = 0, // large step back
    vpSBwd = 1, // small step back
    vpNow = 2,  // to the present
    vpSFwd = 3, // small step forward
    vpFFwd = 4, // large step forward
};

// Position of a scale in Viewports, as the main window adds them.
enum EViews : int32_t {
    evpPartDay = 1,
    evpDay = 2,
    evpWeek = 3,
    evpMonth = 4,
    evpQuartYear = 5,
    evpHalfYear = 6,
    evpMin = 1,
    evpMax = 6,
};

class IViewPort : public virtual com::Object {
public:
    ~IViewPort() override = default;

    // Display name of the scale.
    virtual QString Name() { return QString(); }
    // The scale loads its texts (name, captions, formats).
    virtual void LoadResources(const TravinLib::IResourcesPtr& Res) { (void)Res; }
    // First moment shown; the setter may normalise the date to the scale's own grid.
    virtual double Start() { return 0; }
    virtual void Start(double v) { (void)v; }
    // Span shown, in days.
    virtual double Interval() { return 0; }
    // Smallest time step of the scale, in days.
    virtual double Resolution() { return 0; }
    // Offset from a line of that kind to the place of its caption, in days.
    virtual double ScaleOffset(ETimeLine TimeLine)
    {
        (void)TimeLine;
        return 0;
    }
    // Moves Start by the step and returns the new Start.
    virtual double Move(ETimeDelta step)
    {
        (void)step;
        return 0;
    }
    // The Offset-th line of that kind (0 = the first, at or before Start): sets Dtg to its moment
    // and Name to its caption, and returns the moment. A call with Offset above 0 may step on from
    // the Dtg that the previous call left.
    virtual double EnumSection(int32_t Offset, double& Dtg, QString& Name)
    {
        (void)Offset, (void)Dtg, (void)Name;
        return 0;
    }
    virtual double EnumMajor(int32_t Offset, double& Dtg, QString& Name)
    {
        (void)Offset, (void)Dtg, (void)Name;
        return 0;
    }
    virtual double EnumMinor(int32_t Offset, double& Dtg, QString& Name)
    {
        (void)Offset, (void)Dtg, (void)Name;
        return 0;
    }
    // A flag per line kind that the scale offers; nothing in the system reads it.
    virtual bool Emphasize(ETimeLine LineType)
    {
        (void)LineType;
        return false;
    }
};

using IViewPortPtr = std::shared_ptr<IViewPort>;

} // namespace VarnettaLib
