#pragma once
// HostedControl: the part of a block-view control that faces its host. It holds the site, runs
// the property lifecycle (InitProperties on first placement, ReadProperties and WriteProperties
// against a PropertyBag, each key read and written on its own so that one failing value is
// skipped and the rest go on), and offers the extender properties hosts expect of a placed
// control: Left, Top, Width and Height in twips, ToolTipText and Visible. It also keeps the
// mouse pointer properties every block-view control has.
#include "interfaces/FontObject.h"
#include "interfaces/IRenderTarget.h"
#include "interfaces/IResources.h"
#include "timegrid/host/controlsite.h"
#include "timegrid/host/propertybag.h"

#include <QString>
#include <functional>

class QWidget;

namespace VarnettaLib::host {

class HostedControl {
public:
    explicit HostedControl(QWidget& widget) : m_widget(widget) {}
    virtual ~HostedControl() = default;

    IControlSite* Site() const { return m_site; }
    // Hands the control its site (nullptr: none). ControlSite also gets to know the control.
    void SetSite(IControlSite* site);

    // Lifecycle: first placement without stored properties, loading and saving them.
    virtual void InitProperties() = 0;
    virtual void ReadProperties(const PropertyBag& PropBag) = 0;
    virtual void WriteProperties(PropertyBag& PropBag) = 0;
    // The host reports that one of its ambient properties changed.
    virtual void AmbientChanged(const QString& PropertyName) { (void)PropertyName; }

    // Extender properties (twips, on the screen's twips per pixel).
    float Left() const;
    void Left(float twips);
    float Top() const;
    void Top(float twips);
    float Width() const;
    void Width(float twips);
    float Height() const;
    void Height(float twips);
    QString ToolTipText() const;
    void ToolTipText(const QString& v);
    bool Visible() const;
    void Visible(bool v);

    // The pointer over the control: a VB MousePointer value, 99 taking the MouseIcon picture.
    TravinLib::PicturePtr MouseIcon() const { return m_mouseIcon; }
    void MouseIcon(const TravinLib::PicturePtr& v);
    int16_t MousePointer() const { return m_mousePointer; }
    void MousePointer(int16_t v);
    // There are no device contexts here: always 0.
    int32_t hDC() const { return 0; }

protected:
    // Ambient values, with the classic defaults when there is no site.
    bool AmbientUserMode() const { return m_site ? m_site->UserMode() : true; }
    QString AmbientDisplayName() const { return m_site ? m_site->DisplayName() : QString(); }
    TravinLib::OleColor AmbientForeColor() const { return m_site ? m_site->AmbientForeColor() : 0x80000012u; }
    TravinLib::OleColor AmbientBackColor() const { return m_site ? m_site->AmbientBackColor() : 0x8000000Fu; }
    TravinLib::FontObjectPtr AmbientFont() const;
    void PropertyChanged(const QString& name)
    {
        if (m_site)
            m_site->PropertyChanged(name);
    }

    // Runs one step of loading or saving; a ComError (a value of the wrong type, a refused
    // value, a failing store) skips that step only.
    static void tryStep(const std::function<void()>& step);

    TravinLib::PicturePtr m_mouseIcon;
    int16_t m_mousePointer = 0;

private:
    QWidget& m_widget;
    IControlSite* m_site = nullptr;
};

} // namespace VarnettaLib::host
