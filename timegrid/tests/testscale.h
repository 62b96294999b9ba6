#pragma once
// TestScale: a small time scale for the tests, shaped like the main program's day and week
// scales. The day scale starts at 0, 8 or 16 o'clock, shows Interval days (1 unless set) with
// days as sections, every 4 hours as majors and every hour as minors; the week scale starts on
// the Monday at or before the date at midnight, shows Interval days (7 unless set) with weeks as
// sections, days as majors and every 6 hours as minors. Captions: "d MMM" for days and weeks,
// "HH" for hours. Moments are whole hours, computed from Offset, so runs end exactly.
#include "timegrid/iviewport.h"

#include <QStringList>

namespace VarnettaLib::testing {

class TestScale : public IViewPort {
public:
    enum class Kind { Day, Week };

    explicit TestScale(Kind kind);

    QString Name() override { return m_name; }
    void LoadResources(const TravinLib::IResourcesPtr& Res) override;
    double Start() override { return m_start; }
    void Start(double v) override;
    double Interval() override { return m_interval; }
    double Resolution() override;
    double ScaleOffset(ETimeLine TimeLine) override;
    double Move(ETimeDelta step) override;
    double EnumSection(int32_t Offset, double& Dtg, QString& Name) override;
    double EnumMajor(int32_t Offset, double& Dtg, QString& Name) override;
    double EnumMinor(int32_t Offset, double& Dtg, QString& Name) override;
    bool Emphasize(ETimeLine LineType) override;

    void SetInterval(double days) { m_interval = days; }
    // Every date given to the Start setter, in order.
    std::vector<double> startsGiven;
    int loadCount = 0;

private:
    double line(int32_t Offset, int32_t stepHours, double& Dtg, QString& Name, bool hourCaption,
                int64_t firstHour) const;
    int64_t startHour() const; // hours since day 0 of the start

    Kind m_kind;
    QString m_name;
    double m_start = 0;
    double m_interval;
};

// The moment of a civil date and time as an OLE date.
double ole(int y, int mo, int d, int h = 0, int mi = 0);

} // namespace VarnettaLib::testing
