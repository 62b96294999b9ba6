#pragma once
// IControlSite: what a block-view control asks of the window or report that holds it, in place
// of an ActiveX container: the ambient colours and font, whether the program runs (UserMode) or
// is being designed, the name the host gives the control, and the note that a design-time
// property changed (so that a designer saves it). A control without a site behaves as at run
// time with the classic system colours and its own font.
// ControlSite is a plain site with settable values that hosts and tests use; changing an ambient
// value tells the attached control (HostedControl::AmbientChanged).
#include "interfaces/FontObject.h"
#include "interfaces/IRenderTarget.h"

#include <QString>
#include <QStringList>

namespace VarnettaLib::host {

class HostedControl;

class IControlSite {
public:
    virtual ~IControlSite() = default;
    virtual TravinLib::OleColor AmbientForeColor() = 0;
    virtual TravinLib::OleColor AmbientBackColor() = 0;
    virtual TravinLib::FontObjectPtr AmbientFont() = 0;
    // False while the host is being designed.
    virtual bool UserMode() = 0;
    virtual QString DisplayName() = 0;
    virtual void PropertyChanged(const QString& PropertyName) = 0;
};

class ControlSite : public IControlSite {
public:
    ControlSite();

    TravinLib::OleColor AmbientForeColor() override { return m_fore; }
    TravinLib::OleColor AmbientBackColor() override { return m_back; }
    TravinLib::FontObjectPtr AmbientFont() override { return m_font; }
    bool UserMode() override { return m_userMode; }
    QString DisplayName() override { return m_name; }
    void PropertyChanged(const QString& PropertyName) override { changed << PropertyName; }

    // The control told of ambient changes (may be nullptr).
    void Attach(HostedControl* control) { m_control = control; }
    void SetAmbientForeColor(TravinLib::OleColor v);
    void SetAmbientBackColor(TravinLib::OleColor v);
    void SetAmbientFont(const TravinLib::FontObjectPtr& v);
    void SetUserMode(bool v);
    void SetDisplayName(const QString& v);

    // Every PropertyChanged received, in order.
    QStringList changed;

private:
    void notify(const QString& name);

    TravinLib::OleColor m_fore = 0x80000012u; // button text
    TravinLib::OleColor m_back = 0x8000000Fu; // button face
    TravinLib::FontObjectPtr m_font;
    bool m_userMode = true;
    QString m_name;
    HostedControl* m_control = nullptr;
};

} // namespace VarnettaLib::host
