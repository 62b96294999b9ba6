/*
 * Runs an editor in which one command at a time is filled from a text box, a palette of squares
 * and a list of existing items. OwnReady starts it: it prepares the command, fills the list and
 * arranges the two areas for the operation. After that, widget signals run through Trapped into
 * handlers that write to the command, while load goes the other way and puts the command's state
 * into the controls. Handlers tell the user's changes from the code's own by the quiet counter,
 * and m_changed and m_lastIndex decide whether edits are kept, questioned or replaced. Once close
 * has set m_closed, refreshes, list clicks and OK return at once.
 */
#include "dialogs/palette/ctlPaletteEditor.h"

#include "data/Root.h"
#include "forms/colordialog.h"
#include "forms/msgbox.h"

#include <QMouseEvent>
#include <QTimer>

namespace PelmoraDlg {

namespace {
// Design in twips: one width; the edit area's height is the editor's, the list area's fixed.
constexpr double kWidth = 4500;
// The button row ends at 2760 + 375 = 3135, which leaves a margin of 120 below it.
constexpr double kMainHeight = 3255;
constexpr double kSquare = 255;
// Leaves 105 between squares. The eighth starts at 120 + 7 * 360 = 2640 and ends at 2895, just
// short of the colour button at 3000.
constexpr double kSquareStep = 360;
constexpr double kPaletteLeft = 120;
// The second row starts at 1500 and ends at 1755, level with the bottom of the colour button (1140
// + 615).
constexpr double kPaletteTop = 1140;
} // namespace

// --- palette square --------------------------------------------------------------------------

PaletteSquare::PaletteSquare(QWidget* parent) : QFrame(parent)
{
    // Without this the Window colour that setColor puts in the palette would not be painted.
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setFlat(false);
}

// Keeps the OLE value beside the painted one, so markPalette can compare colours without
// converting back from QColor.
void PaletteSquare::setColor(common::OleColor color)
{
    m_color = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, common::toQColor(color));
    setPalette(p);
}

void PaletteSquare::setFlat(bool flat)
{
    m_flat = flat;
    if (flat) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(2);
    }
}

// The release must fall inside the square, so dragging off before letting go cancels the click.
// The callback is tested because calling an empty std::function throws.
void PaletteSquare::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
        clicked();
}

// --- editor ----------------------------------------------------------------------------------

ctlPaletteEditor::ctlPaletteEditor(const Design& design)
    : DialogControl(kWidth, design.editHeight + kMainHeight), m_design(design)
{
    fraEdit = Add<QFrame>(QStringLiteral("fraEdit"), 0, 0, kWidth, design.editHeight);
    lblCaption = Add<QLabel>(design.caption, 120, 120, 4260, 255, fraEdit);
    // A resource number stands here as text until OwnReady puts in the string that suits the
    // operation.
    lblCaption->setText(QString::number(design.captionNew));
    shpBand = Add<QFrame>(design.band, 120, 400, 4260, 450, fraEdit);
    shpBand->setAutoFillBackground(true);
    txtText = Add<QLineEdit>(design.text, 180, 460, 4140, 330, fraEdit);
    // The column's size: the database never refuses a text typed here for its length.
    txtText->setMaxLength(design.maxLength);
    lblCaption->setBuddy(txtText);
    lblColors = Add<QLabel>(design.colorLabel, 120, 930, 2775, 200, fraEdit);
    lblColors->setText(QString::number(design.captionColors));
    for (int i = 0; i < 16; ++i) {
        // Eight squares to a row: index 10 is column 2 of row 1, so left is 120 + 2 * 360 = 840
        // and top is 1140 + 360 = 1500.
        const double left = kPaletteLeft + (i % 8) * kSquareStep;
        const double top = kPaletteTop + (i / 8) * kSquareStep;
        auto* square = Add<PaletteSquare>(QStringLiteral("lblColor"), left, top, kSquare, kSquare, fraEdit, i);
        square->setColor(design.palette[static_cast<size_t>(i)]);
        // The index is captured by value, as the loop variable is gone by the time of a click. It
        // picks the same entry of design.palette that coloured the square.
        square->clicked = [this, i] { Trapped([this, i] { pick(i); }); };
        lblColor[static_cast<size_t>(i)] = square;
    }
    cmdCustomColor = Add<QPushButton>(QStringLiteral("cmdCustomColor"), 3000, kPaletteTop, 1380, 615, fraEdit);
    cmdCustomColor->setText(QString::number(design.captionMore));

    fraMain = Add<QFrame>(QStringLiteral("fraMain"), 0, design.editHeight, kWidth, kMainHeight);
    lblList = Add<QLabel>(design.listLabel, 120, 120, 4260, 255, fraMain);
    lblList->setText(QString::number(design.captionList));
    lstItems = Add<QListWidget>(design.list, 120, 400, 4260, 2240, fraMain);
    lblList->setBuddy(lstItems);
    cmdOK = Add<QPushButton>(design.ok, 1860, 2760, 1200, 375, fraMain);
    cmdOK->setText(QStringLiteral("201"));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCancel = Add<QPushButton>(QStringLiteral("cmdCancel"), 3180, 2760, 1200, 375, fraMain);
    cmdCancel->setText(QStringLiteral("203"));
    cmdCancel->setShortcut(QKeySequence(Qt::Key_Escape));

    // textChanged also fires for setText in code. The quiet test keeps the text that load shows
    // from counting as an edit.
    QObject::connect(txtText, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (quiet())
            return;
        Trapped([&] {
            setChanged();
            setItemText(text);
        });
    });
    txtText->installEventFilter(this);
    QObject::connect(cmdCustomColor, &QPushButton::clicked, this, [this] { Trapped([this] { customColor(); }); });
    // A row chosen by the user (mouse or keys) runs the list click; rows chosen in code run it
    // themselves, once.
    QObject::connect(lstItems, &QListWidget::currentRowChanged, this, [this] {
        if (quiet())
            return;
        Trapped([this] { listClick(); });
    });
    QObject::connect(lstItems, &QListWidget::itemDoubleClicked, this, [this] { Trapped([this] { ok(); }); });
    QObject::connect(cmdOK, &QPushButton::clicked, this, [this] { Trapped([this] { ok(); }); });
    QObject::connect(cmdCancel, &QPushButton::clicked, this, [this] { Trapped([this] { close(); }); });
}

ctlPaletteEditor::~ctlPaletteEditor() = default;

// Adds the caret move and still hands the event on, so focus works as usual. With txtText as the
// timer's context the call is dropped if the line edit is destroyed first.
bool ctlPaletteEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtText && event->type() == QEvent::FocusIn) {
        // After the line edit has placed the caret itself.
        QTimer::singleShot(0, txtText, [edit = txtText] { edit->end(false); });
    }
    return DialogControl::eventFilter(watched, event);
}

int32_t ctlPaletteEditor::operation()
{
    auto cmd = command();
    return cmd ? cmd->Operation() : 0;
}

// A counter rather than a flag lets calls nest: leaving an inner one goes from 2 to 1 and the
// handlers stay quiet. The destructor lowers it even when fn throws; otherwise user input would
// stay ignored.
void ctlPaletteEditor::quietly(const std::function<void()>& fn)
{
    ++m_quiet;
    struct Leave {
        int& n;
        ~Leave() { --n; }
    } leave{m_quiet};
    fn();
}

// Null means that a unit is already open on the database. done accepts null, so callers pair the
// two without a test of their own.
Velkor::TransactionPtr ctlPaletteEditor::unit(const QString& text)
{
    auto db = Root()->Database();
    // The executor's own unit (its operands event) serves; a second one would be nested.
    if (db && db->State() == Velkor::cnsOpen)
        return nullptr;
    return Root()->StartTransaction(false, text);
}

void ctlPaletteEditor::done(const Velkor::TransactionPtr& xact)
{
    if (xact)
        xact->Done(false, false);
}

// Answers false for an operation other than insert, update or delete, though by then the command
// is prepared and the list has been filled.
bool ctlPaletteEditor::OwnReady()
{
    {
        auto xact = unit(m_design.prepareUnit);
        command()->Prepare();
        done(xact);
    }
    const int32_t op = operation();
    const int32_t caption = op == TravinLib::ecoInsert   ? m_design.captionNew
                            : op == TravinLib::ecoUpdate ? m_design.captionEdit
                                                         : m_design.captionDelete;
    lblCaption->setText(EnsureLibraryResources()->GetString(caption));
    // Must be cleared before fill, which would otherwise take the old entry for unsaved edits and
    // keep it.
    m_changed = false;
    m_lastIndex = -1;
    fill(true);
    // No row chosen: the entry shows the command as a load of its key does.
    if (lstItems->currentRow() < 0)
        load(itemID(), true);
    switch (op) {
    case TravinLib::ecoInsert:
    case TravinLib::ecoUpdate:
        fraEdit->show();
        fraEdit->move(fraEdit->x(), 0);
        // Uses the position of fraEdit, so fraEdit has to be moved first.
        fraMain->move(fraMain->x(), fraEdit->y() + fraEdit->height());
        break;
    case TravinLib::ecoDelete:
        fraEdit->hide();
        fraMain->move(fraMain->x(), fraEdit->y());
        break;
    default:
        return false;
    }
    // Measured after the frames are placed: for a delete the list area starts at the top and the
    // control is shorter by the height of the edit area.
    setKeptSize(QSize(fraMain->width(), fraMain->y() + fraMain->height()));
    return true;
}

// ownUnit is false when the caller already holds a unit around the fill. The collection reports
// its items through listAdd, which notes in m_rowToSelect the row of the command's item.
void ctlPaletteEditor::fill(bool ownUnit)
{
    // While the user edits, a refresh renews the lists and leaves the entry alone.
    const bool keep = m_changed;
    if (keep)
        keepInput();
    {
        auto xact = ownUnit ? unit(m_design.fetchUnit) : nullptr;
        quietly([&] {
            fillFirst();
            m_rowToSelect = -1;
            switch (operation()) {
            case TravinLib::ecoInsert:
                // For an insert, m_members holds the keys that the group already has, and listAdd
                // leaves them out of the full enumeration.
                m_members = memberKeys(groupID());
                if (m_members.empty())
                    m_members = {0};
                enumerateAll();
                break;
            case TravinLib::ecoDelete:
            case TravinLib::ecoUpdate:
                m_members = {0};
                enumerateGroup(groupID());
                break;
            default:
                break;
            }
        });
        done(xact);
    }
    const bool inList = m_rowToSelect >= 0 && m_rowToSelect < lstItems->count();
    if (keep) {
        // Quiet, so that no list click loads the row over the user's input or asks about dropping
        // it.
        quietly([&] { lstItems->setCurrentRow(inList ? m_rowToSelect : -1); });
        m_lastIndex = lstItems->currentRow();
        restoreInput();
        return;
    }
    if (inList)
        selectInCode(m_rowToSelect, true);
    if (itemColor() < 1 && (!defaultOnlyWithoutRow() || lstItems->currentRow() < 0)) {
        setItemColor(defaultColor());
        // The band shows the colour that OK will store.
        showColor(defaultColor());
        markPalette(defaultColor());
    }
}

void ctlPaletteEditor::listClear()
{
    lstItems->clear();
}

// Skips the hidden key, the keys in m_members and items that granted refuses for the operation.
// Building the item with the list as parent appends it and gives the list ownership, hence count()
// - 1 as its row.
void ctlPaletteEditor::listAdd(int32_t key, const QString& name)
{
    if (key == hiddenKey())
        return;
    if (std::find(m_members.begin(), m_members.end(), key) != m_members.end())
        return;
    if (!granted(operation(), key))
        return;
    auto* item = new QListWidgetItem(name, lstItems);
    item->setData(Qt::UserRole, key);
    if (key == itemID())
        m_rowToSelect = lstItems->count() - 1;
}

// Muting the signal and calling listClick directly gives one click, even when the row was already
// current and no signal would come.
void ctlPaletteEditor::selectInCode(int row, bool runClick)
{
    quietly([&] { lstItems->setCurrentRow(row); });
    if (runClick)
        listClick();
}

// Id 0 stands for a blank entry and is not queried. The text comes from the current list row, not
// from the command.
void ctlPaletteEditor::load(int32_t id, bool ownUnit)
{
    if (id != 0) {
        auto xact = ownUnit ? unit(m_design.queryUnit) : nullptr;
        queryByID(id);
        done(xact);
    }
    quietly([&] {
        QListWidgetItem* row = lstItems->currentItem();
        txtText->setText(row ? row->text() : QString());
        setItemID(id);
        const bool update = operation() == TravinLib::ecoUpdate;
        // An update can be edited once an item is loaded (id not 0); an insert only while the
        // entry is blank (id 0).
        fraEdit->setEnabled(update != (id == 0));
        showColor(itemColor() == common::kNoColor ? kNoColorBand : itemColor());
        markPalette(itemColor());
        loadExtra();
    });
    m_changed = false;
    // Comes last, so that it sees the controls as the load has left them.
    mirror();
}

// With unsaved edits only the lists are renewed; otherwise the entry is loaded again too. One unit
// spans both steps, hence the false arguments.
void ctlPaletteEditor::refresh()
{
    if (m_closed || !command())
        return;
    // The executor's events come after its unit of work has ended (all but the operands): the
    // refresh then reads in a unit of its own.
    auto xact = unit(m_design.fetchUnit);
    const bool keep = m_changed;
    fill(false);
    if (!keep)
        load(itemID(), false);
    done(xact);
}

void ctlPaletteEditor::listClick()
{
    if (m_closed || !command())
        return;
    const int row = lstItems->currentRow();
    QListWidgetItem* item = lstItems->currentItem();
    // The row already loaded is not loaded again. After a fresh start or an OK, m_lastIndex is -1
    // and the load goes ahead.
    if (item && m_lastIndex >= 0 && item->data(Qt::UserRole).toInt() == itemID())
        return;
    if (m_changed) {
        auto res = EnsureLibraryResources();
        const int32_t answer = forms::MsgBox(res->GetString(22051), forms::vbYesNo | forms::vbQuestion,
                                             res->GetString(22050), this);
        if (answer == forms::vbNo) {
            // Puts the selection back where it was, quietly, or the question would come up again.
            quietly([&] { lstItems->setCurrentRow(m_lastIndex); });
            return;
        }
    }
    load(item ? item->data(Qt::UserRole).toInt() : 0, true);
    m_lastIndex = row;
    lblCaption->setText(EnsureLibraryResources()->GetString(itemID() == 0 ? m_design.captionNew : m_design.captionEdit));
    m_changed = false;
    afterListClick();
}

void ctlPaletteEditor::ok()
{
    if (m_closed || !command())
        return;
    if (!validate())
        return;
    // Load sets the text box quietly, without setItemText, so the text is handed over once more
    // before the command runs.
    setItemText(txtText->text());
    // An exception here skips all that follows, so the entry and m_changed stay as they were.
    Events().Execute(command());
    takeSuccessor();
    m_changed = false;
    // Read after the successor is in place and before Prepare, then written back, so the next
    // entry starts with this colour whatever Prepare does to it.
    const common::OleColor remembered = itemColor();
    {
        auto xact = unit(m_design.nextUnit);
        command()->Prepare();
        done(xact);
    }
    setItemColor(remembered);
    quietly([&] { lstItems->setCurrentRow(-1); });
    m_lastIndex = -1;
    load(0, true);
    // The editor stays open for the next entry: typing goes on in the text box, not into the
    // button that was clicked (a blank there would press it again).
    if (txtText->isVisibleTo(this) && txtText->isEnabled())
        txtText->setFocus(Qt::OtherFocusReason);
}

void ctlPaletteEditor::pick(int index)
{
    setChanged();
    const common::OleColor color = m_design.palette[static_cast<size_t>(index)];
    setItemColor(color);
    // Marks by index, so one square goes flat even if the palette holds a colour twice;
    // markPalette compares colours and would mark both.
    for (int i = 0; i < 16; ++i)
        lblColor[static_cast<size_t>(i)]->setFlat(i == index);
    showColor(color);
}

void ctlPaletteEditor::customColor()
{
    const common::OleColor current = itemColor();
    QColor initial = common::toQColor(current == common::kNoColor ? kNoColorBand : current);
    const std::optional<QColor> chosen = forms::ChooseColor(this, initial);
    // A cancelled dialog changes nothing.
    if (!chosen || !chosen->isValid())
        return;
    for (PaletteSquare* square : lblColor)
        square->setFlat(false);
    const common::OleColor color = common::fromQColor(*chosen);
    setItemColor(color);
    QPalette p = cmdCustomColor->palette();
    p.setColor(QPalette::Button, *chosen);
    cmdCustomColor->setPalette(p);
    showColor(color);
    setChanged();
}

// m_closed is set before the command is released, so an event arriving during the next steps finds
// refresh returning early. Unsaved edits are dropped without a question.
void ctlPaletteEditor::close()
{
    m_closed = true;
    setCommand(nullptr);
    Events().RaiseDone(true);
}

// Paints the band and leaves the command alone; callers that change the colour call setItemColor
// as well.
void ctlPaletteEditor::showColor(common::OleColor color)
{
    QPalette p = shpBand->palette();
    p.setColor(QPalette::Window, common::toQColor(color));
    shpBand->setPalette(p);
}

void ctlPaletteEditor::markPalette(common::OleColor color)
{
    for (PaletteSquare* square : lblColor)
        square->setFlat(square->color() == color);
}

// --- the executor's events ---------------------------------------------------------------------

void ctlPaletteEditor::OnOperands(TravinLib::IAppCommandPtr)
{
    Trapped([this] { refresh(); });
}

void ctlPaletteEditor::OnExecuted(TravinLib::IAppCommandPtr)
{
    Trapped([this] { refresh(); });
}

void ctlPaletteEditor::OnUndone(TravinLib::IAppCommandPtr)
{
    Trapped([this] { refresh(); });
}

void ctlPaletteEditor::OnRedone(TravinLib::IAppCommandPtr)
{
    Trapped([this] { refresh(); });
}

void ctlPaletteEditor::OnTick()
{
    Trapped([this] {
        if (!m_closed && Root() && Root()->Database())
            Root()->Database()->Tick();
    });
}

void ctlPaletteEditor::Request(com::ObjectPtr Cmd)
{
    Trapped([&] { Events().Execute(Cmd); });
}

} // namespace PelmoraDlg
