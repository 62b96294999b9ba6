#pragma once
// The modeless editor that the name and the activity-type dialogs share: an edit area (a text
// on a colour band, a palette of sixteen squares, the colour dialog) above a list of items to
// pick, the question before unsaved edits are dropped, and OK that executes the command and
// carries on with its successor, so the dialog stays open for the next entry. The control is
// its own notifier: the host passes the executor's events to it and it refreshes its lists.
#include "common/olecolor.h"
#include "connection/transaction.h"
#include "dialogs/frame/DialogControl.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <array>
#include <functional>
#include <vector>

namespace PelmoraDlg {

// One palette square: a framed colour, raised or flat, that reports a click.
class PaletteSquare : public QFrame {
public:
    explicit PaletteSquare(QWidget* parent);
    void setColor(common::OleColor color);
    common::OleColor color() const { return m_color; }
    void setFlat(bool flat);
    bool isFlat() const { return m_flat; }
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    common::OleColor m_color = 0;
    bool m_flat = false;
};

class ctlPaletteEditor : public DialogControl, public PelmoraInterfaces::IXtExecuteEvents {
public:
    using Palette = std::array<common::OleColor, 16>;

    // The grey of the colour band when the item has no colour.
    static constexpr common::OleColor kNoColorBand = common::RGB(238, 238, 238);

    ~ctlPaletteEditor() override;

    bool Changed() override { return true; }
    com::Object* Notifier() override { return static_cast<PelmoraInterfaces::IXtExecuteEvents*>(this); }

    // IXtExecuteEvents
    void OnOperands(TravinLib::IAppCommandPtr Cmd) override;
    void OnExecuted(TravinLib::IAppCommandPtr Cmd) override;
    void OnUndone(TravinLib::IAppCommandPtr Cmd) override;
    void OnRedone(TravinLib::IAppCommandPtr Cmd) override;
    void OnTick() override;
    void Request(com::ObjectPtr Cmd) override;

    bool changedFlag() const { return m_changed; }

    // What the two editors name differently.
    struct Design {
        QString text;        // the text box
        QString band;        // the colour band
        QString caption;     // the label of the edit area
        QString colorLabel;  // the label above the palette
        QString list;        // the list box
        QString listLabel;
        QString ok;
        double editHeight;   // twips
        int maxLength;       // of the text box
        Palette palette;
        int32_t captionNew, captionEdit, captionDelete, captionColors, captionList, captionMore;
        QString prepareUnit, fetchUnit, queryUnit, nextUnit; // unit of work texts
    };
protected:
    explicit ctlPaletteEditor(const Design& design);

    // The command, as the editor sees it.
    virtual int32_t itemID() = 0;
    virtual void setItemID(int32_t id) = 0;
    virtual common::OleColor itemColor() = 0;
    virtual void setItemColor(common::OleColor color) = 0;
    virtual void setItemText(const QString& text) = 0;
    virtual int32_t groupID() = 0;
    // The command's load; its successor put in place (the command of the control).
    virtual void queryByID(int32_t id) = 0;
    virtual void takeSuccessor() = 0;

    // The collection: enumerations and the right to list an item.
    virtual std::vector<int32_t> memberKeys(int32_t group) = 0;
    virtual void enumerateAll() = 0;
    virtual void enumerateGroup(int32_t group) = 0;
    virtual bool granted(int32_t operation, int32_t key) = 0;
    // The key that is never listed.
    virtual int32_t hiddenKey() const = 0;

    // The fill's own first step (accounts, or the command's Prepare).
    virtual void fillFirst() {}
    // The load's own last steps, run while the change handlers are quiet.
    virtual void loadExtra() {}
    // The command takes the state of the controls at the end of a load.
    virtual void mirror() {}
    // The input kept across a refresh while the user edits, and put back.
    virtual void keepInput() {}
    virtual void restoreInput() {}
    // Validation: true to go on; false stops OK silently; a numbered error stops it loudly.
    virtual bool validate() = 0;
    // After a list click has loaded its row.
    virtual void afterListClick() {}
    // The colour of a new entry with none: applied when the colour is below 1, and (when
    // onlyWithoutRow) only when no row is selected.
    virtual common::OleColor defaultColor() const = 0;
    virtual bool defaultOnlyWithoutRow() const = 0;

    bool OwnReady() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The collection's events.
    void listClear();
    void listAdd(int32_t key, const QString& name);

    // A unit of work of the control's own, unless one is running on the database already.
    Velkor::TransactionPtr unit(const QString& text);
    static void done(const Velkor::TransactionPtr& xact);

    void setChanged() { m_changed = true; }
    bool quiet() const { return m_quiet > 0; }
    int32_t operation();

    QFrame* fraEdit;
    QLabel* lblCaption;
    QFrame* shpBand;
    QLineEdit* txtText;
    QLabel* lblColors;
    std::array<PaletteSquare*, 16> lblColor{};
    QPushButton* cmdCustomColor;
    QFrame* fraMain;
    QLabel* lblList;
    QListWidget* lstItems;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    const Design m_design;

    // Runs code with the change handlers quiet.
    void quietly(const std::function<void()>& fn);

private:
    void fill(bool ownUnit);
    void load(int32_t id, bool ownUnit);
    void refresh();
    void listClick();
    void selectInCode(int row, bool runClick);
    void ok();
    void pick(int index);
    void customColor();
    void close();
    void showColor(common::OleColor color);
    void markPalette(common::OleColor color);

    bool m_changed = false;
    int m_lastIndex = -1;
    int m_rowToSelect = -1;
    std::vector<int32_t> m_members{0};
    int m_quiet = 0;
    bool m_closed = false;
};

} // namespace PelmoraDlg
