#pragma once
// The arrange dialog: the items of an arrange command in a list of columns, moved by four
// buttons or by Home, Up, Down and End with the kind's key modifier held; OK writes the new
// order through the host's executor. The control is sizable and lays itself out on every resize.
#include "dialogs/arrange/ArrangeCommand.h"
#include "dialogs/frame/DialogControl.h"

#include <QFrame>
#include <QListWidget>
#include <QPushButton>

namespace PelmoraDlg {

class ctlArrange : public DialogControl {
public:
    explicit ctlArrange(ArrangeKind kind);

    std::shared_ptr<ArrangeCommand> Cmnd() const { return std::dynamic_pointer_cast<ArrangeCommand>(command()); }

    // The caption pass, then the move buttons' bitmaps.
    void LocalizeCaptions() override;

    // The list's number of columns after the last layout (0: one column that scrolls down).
    int Columns() const { return m_columns; }
    // Moves the selected entry to target (clamped to the list); 5 when nothing is selected.
    void MoveTo(int target);

    QSize sizeHint() const override { return size(); }

protected:
    int32_t TitleID() const override;
    bool AcceptsCommand(const TravinLib::IAppCommandPtr& cmd) const override;
    std::shared_ptr<PelmoraData::Root> CommandRoot() const override;
    bool OwnReady() override;

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutControl();
    void listKey(QKeyEvent* key);
    void ok();
    void cancel();

    ArrangeKind m_kind;
    QListWidget* lstArrange;
    QFrame* fraCommands;
    QPushButton* cmdUpUp;
    QPushButton* cmdUp;
    QPushButton* cmdDown;
    QPushButton* cmdDownDown;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    int m_columns = 0;
    bool m_layingOut = false;
};

class ctlArrangeNames final : public ctlArrange {
public:
    ctlArrangeNames() : ctlArrange(ArrangeKind::Names) {}
};

class ctlArrangeGroups final : public ctlArrange {
public:
    ctlArrangeGroups() : ctlArrange(ArrangeKind::Groups) {}
};

class ctlArrangeTypes final : public ctlArrange {
public:
    ctlArrangeTypes() : ctlArrange(ArrangeKind::Types) {}
};

} // namespace PelmoraDlg
