#pragma once
// Shared by the grid control's tests: a grid of 400 x 200 pixels at 15 twips per pixel, with
// ten rows of 300 twips (20 pixels each) and a time window of 100 to 110 (40 pixels a unit), and
// the pixel of a point on the time axis.
#include "timegrid/screenmetrics.h"
#include "timegrid/tests/controltesting.h"
#include "timegrid/varnettactl.h"

#include <QPoint>
#include <gtest/gtest.h>

namespace VarnettaLib::testing {

class GridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override
    {
        ctl.resize(400, 200);
        ctl.InitProperties();
        ctl.Rows(10);
        ctl.TopRow(1);
        ctl.RowHeight(300);
        ctl.ScaleLeft(100);
        ctl.ScaleWidth(10);
        ctl.Refresh();
    }
    static QPoint at(float x, float y)
    {
        return QPoint(static_cast<int>((x - 100) * 40), static_cast<int>(y * 20));
    }
    // A block of width 2 in row r, from left.
    BlockPtr block(const char* key, int32_t r, float left)
    {
        const float w = 2;
        return ctl.AddItem(QString::fromLatin1(key), r, left, w, QString::fromLatin1(key));
    }
    QStringList selectedKeys() const
    {
        QStringList out;
        for (const auto& b : ctl.SelectedItems()->NewEnum())
            out << b->Key();
        out.sort();
        return out;
    }

    ScopedScreenMetrics metrics{ScreenMetrics{15, 15}};
    VarnettaCtl ctl;
};

} // namespace VarnettaLib::testing

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
