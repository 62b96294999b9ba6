#pragma once
// The frame every dialog control of the library shares: the bridge to its host, the error trap
// of its handlers, and the control base with its common set-up, its caption pass, its scaling to
// the host's font and its kept size.
#include "data/Root.h"
#include "dialogs/frame/modPelmoraDlg.h"
#include "interfaces/IAppDialog.h"
#include "interfaces/IXtExecute.h"
#include "platform/com/comerror.h"

#include <QDateTimeEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace PelmoraDlg {

// What a control tells its host and asks of the host's executor. Without a host, Dialog and
// Execute answer False and the rest does nothing.
class AppDialogEvents {
public:
    // 1. The host window; it implements IAppDialogEvents and IXtExecute.
    PelmoraInterfaces::IAppDialogEvents* Host() const;
    void setHost(QWidget* host);
    // 2, 3. The host's executor opens a dialog for, or executes, the command.
    bool Dialog(const com::ObjectPtr& Cmd);
    bool Execute(const com::ObjectPtr& Cmd);
    // 4. The host as executor (nullptr without one).
    PelmoraInterfaces::IXtExecute* Executive() const;
    // 5-7.
    void RaiseDone(bool Canceled);
    void RaiseResize();
    // Hands the pending error, if any, to the host once and clears it.
    void RaiseError();

    // The pending error the trap keeps for RaiseError.
    void setPending(int32_t number, const QString& source, const QString& description);
    bool hasPending() const { return m_number != 0; }
    void clearPending() { m_number = 0; }

private:
    QPointer<QWidget> m_host;
    int32_t m_number = 0;
    QString m_source;
    QString m_description;
};

// The trap: runs a handler, keeps its failure as the pending error (a com::ComError as it is,
// anything else as 0x80004005 with its text) and hands it to RaiseError as the last step, so no
// failure unwinds through Qt's event loop.
void Trap(AppDialogEvents& events, const std::function<void()>& handler);
// The form for handlers whose failures do no harm: errors are swallowed.
void TrapIgnore(const std::function<void()>& handler) noexcept;

inline constexpr int32_t kUnspecifiedError = static_cast<int32_t>(0x80004005u);

class DialogControl : public QWidget, public TravinLib::IAppDialog {
public:
    // Fixed: the kept size is the fixed size, a host resize snaps back. Arrange: the control
    // is sizable; scaling applies its size after moving its children.
    enum class Sizing { Fixed, Arrange };

    // The design size in twips.
    DialogControl(double designWidth, double designHeight, Sizing sizing = Sizing::Fixed);
    ~DialogControl() override;

    // IAppDialog
    QString Name() override;
    bool Ready() override;
    bool Changed() override { return true; }
    void setCommand(TravinLib::IAppCommandPtr NewCommand) override;
    TravinLib::IAppCommandPtr Command() override { return m_command; }
    com::Object* Notifier() override { return nullptr; }
    void setResources(TravinLib::IResourcesPtr NewResources) override;
    TravinLib::IResourcesPtr Resources() override { return LibraryResources(); }

    AppDialogEvents& Events() { return *m_events; }
    const std::shared_ptr<PelmoraData::Root>& Root() const { return m_root; }
    QSize keptSize() const { return m_kept; }
    const TravinLib::IAppCommandPtr& command() const { return m_command; }

    // The caption pass and the scaling to a font (the set-up runs both).
    virtual void LocalizeCaptions();
    void ScaleToFont(const QFont& NewFont);

protected:
    // The string number of the dialog's title.
    virtual int32_t TitleID() const = 0;
    // True when the command is of the control's own class.
    virtual bool AcceptsCommand(const TravinLib::IAppCommandPtr& cmd) const = 0;
    // The command's data session.
    virtual std::shared_ptr<PelmoraData::Root> CommandRoot() const = 0;
    // The control's own set-up, after the common one; its answer is Ready's.
    virtual bool OwnReady() = 0;

    // Makes a control of the design: name (with an index for a control array, "lblColor(3)"),
    // position and size in twips. Controls are made in the design's creation order.
    template <class W>
    W* Add(const QString& name, double left, double top, double width, double height,
           QWidget* parent = nullptr, int index = -1)
    {
        auto* w = new W(parent ? parent : this);
        w->setObjectName(index < 0 ? name : QStringLiteral("%1(%2)").arg(name).arg(index));
        Place(w, left, top, width, height);
        return w;
    }
    static void Place(QWidget* w, double left, double top, double width, double height);
    // A click into a date picker selects the field under the pointer, so that typed digits
    // replace its value one by one ("2", then "29") instead of being inserted beside the old ones,
    // which makes no date and is refused.
    static void TypeByField(QDateTimeEdit* picker);

    // A new kept size in pixels (a control that changes its own size), then RaiseResize.
    void setKeptSize(QSize size);
    // Runs a handler in the trap of this control's bridge.
    void Trapped(const std::function<void()>& handler) { Trap(*m_events, handler); }

    Sizing sizing() const { return m_sizing; }
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyKeptSize();

    std::unique_ptr<AppDialogEvents> m_events;
    Sizing m_sizing;
    QSize m_kept;
    TravinLib::IAppCommandPtr m_command;
    std::shared_ptr<PelmoraData::Root> m_root;
};

// A control whose command is of class Cmd (which has a public Root()).
template <class Cmd>
class DialogControlOf : public DialogControl {
public:
    using DialogControl::DialogControl;
    std::shared_ptr<Cmd> Cmnd() const { return std::dynamic_pointer_cast<Cmd>(command()); }

protected:
    bool AcceptsCommand(const TravinLib::IAppCommandPtr& cmd) const override
    {
        return std::dynamic_pointer_cast<Cmd>(cmd) != nullptr;
    }
    std::shared_ptr<PelmoraData::Root> CommandRoot() const override
    {
        auto c = Cmnd();
        return c ? c->Root() : nullptr;
    }
};

} // namespace PelmoraDlg
