#pragma once
// ctlRepGraphic: the dialog of the chart report. The user sets the printed chart's width and
// height, in centimetres or inches as the user's locale measures, and prints or closes. Below
// the visible frame, never seen, it carries the four block-view controls the report fills and
// prints.
#include "dialogs/frame/DialogControl.h"
#include "reports/RepGraphic.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace VarnettaLib {
class VarnettaCtl;
class LabelListCtl;
class DateTimeViewCtl;
} // namespace VarnettaLib

namespace PelmoraRpt {

class ctlRepGraphic : public PelmoraDlg::DialogControlOf<RepGraphic> {
public:
    ctlRepGraphic();
    ~ctlRepGraphic() override;

    // IAppDialog: texts and resources are the report library's.
    QString Name() override;
    bool Changed() override { return false; }
    void setResources(TravinLib::IResourcesPtr NewResources) override;
    TravinLib::IResourcesPtr Resources() override;
    void LocalizeCaptions() override;

    // The report's chart size into the size boxes, in the unit with one decimal.
    void ShowSize();
    // 7 centimetres, 5 inches.
    int32_t UnitMode() const { return m_unitMode; }

    void cmdPrint_Click();
    void cmdClose_Click();

    // The system beep; tests count it.
    static std::function<void()>& BeepHook();

protected:
    int32_t TitleID() const override { return 26200; }
    bool OwnReady() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sizeChanged(QLineEdit* box, bool width);
    double toUnit(float twips) const;
    float toTwips(double v) const;

    QFrame* fraDialog;
    QLabel* lblWidth;
    QLineEdit* txtWidth;
    QLabel* lblHeight;
    QLineEdit* txtHeight;
    QPushButton* cmdPrint;
    QPushButton* cmdClose;
    QLabel* lblUnit0;
    QLabel* lblUnit1;
    VarnettaLib::VarnettaCtl* vnwData;
    VarnettaLib::LabelListCtl* llbNames;
    VarnettaLib::LabelListCtl* llbTypes;
    VarnettaLib::DateTimeViewCtl* dtvViewport;
    int32_t m_unitMode = 7;
    bool m_showing = false;
};

} // namespace PelmoraRpt
