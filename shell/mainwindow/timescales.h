#pragma once
// The main window's six time scales: part of a day (10 hours), day (24 hours), week, month,
// quarter year and half year. Each knows how its start snaps to its grid, how it steps through
// time, and where its section, major and minor lines fall with their labels; the time-window
// manager (VarnettaLib::Viewports) is their only caller. The scales are created directly, never
// by identifier, and offer nothing beyond IViewPort.
//
// One class does the work, driven by a row of constants per scale; the six named classes pick
// their row. No member handles errors: a date outside the platform's range raises 5 (as DateAdd
// does) and whole-number arithmetic that leaves the 32-bit range raises 6.
#include "timegrid/iviewport.h"

#include <QString>
#include <cstdint>

namespace PelmoraShell {

class clsViewScale : public VarnettaLib::IViewPort {
public:
    enum class Kind { PartDay, Day, Week, Month, QuartYear, HalfYear };

    QString Name() override { return m_name; }
    void LoadResources(const TravinLib::IResourcesPtr& Res) override;
    double Start() override { return m_start; }
    void Start(double v) override;
    double Interval() override;
    double Resolution() override;
    double ScaleOffset(VarnettaLib::ETimeLine TimeLine) override;
    double Move(VarnettaLib::ETimeDelta step) override;
    double EnumSection(int32_t Offset, double& Dtg, QString& Name) override;
    double EnumMajor(int32_t Offset, double& Dtg, QString& Name) override;
    double EnumMinor(int32_t Offset, double& Dtg, QString& Name) override;
    bool Emphasize(VarnettaLib::ETimeLine LineType) override;

protected:
    explicit clsViewScale(Kind kind);

private:
    QString label(double date, const QString& pattern) const;

    Kind m_kind;
    double m_start = 0;
    QString m_name;
    QString m_sectionFormat;
    QString m_lineFormat;
};

class clsViewPartDay final : public clsViewScale {
public:
    clsViewPartDay() : clsViewScale(Kind::PartDay) {}
};

class clsViewDay final : public clsViewScale {
public:
    clsViewDay() : clsViewScale(Kind::Day) {}
};

class clsViewWeek final : public clsViewScale {
public:
    clsViewWeek() : clsViewScale(Kind::Week) {}
};

class clsViewMonth final : public clsViewScale {
public:
    clsViewMonth() : clsViewScale(Kind::Month) {}
};

class clsViewQuartYear final : public clsViewScale {
public:
    clsViewQuartYear() : clsViewScale(Kind::QuartYear) {}
};

class clsViewHalfYear final : public clsViewScale {
public:
    clsViewHalfYear() : clsViewScale(Kind::HalfYear) {}
};

// The locale's short time and short date of a date, as the scales label their lines.
QString ShortTimeText(double date);
QString ShortDateText(double date);

} // namespace PelmoraShell
