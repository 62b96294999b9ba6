/*
 * Shows the items of an arrange command in a list, lets the user move them, and hands the new
 * order back. OwnReady prepares the command and fills the list, each entry carrying its key; the
 * buttons and the filtered keys both end in MoveTo, which changes only the list. The command
 * learns the order in ok, just before the host executes it, so cancel has nothing to take back.
 * Every resize passes through layoutControl, which guards itself against the resizes it causes.
 */
#include "dialogs/arrange/ctlArrange.h"

#include "platform/com/comerror.h"

#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <cmath>

namespace PelmoraDlg {

namespace {

// What tells the three kinds apart besides their commands.
struct ArrangeDesign {
    double width;
    double height;
    int32_t title;
    const char* logText;
    Qt::KeyboardModifier modifier;
};

// A free function on the kind, so that the constructor can call it for the base class before
// m_kind is set. The static tables make the returned reference good for the whole run.
const ArrangeDesign& DesignOf(ArrangeKind kind)
{
    static const ArrangeDesign names{3975, 3000, 22000, "ctlEditNames.Prepare", Qt::AltModifier};
    static const ArrangeDesign groups{3990, 2970, 21000, "ctlEditNames.Prepare", Qt::ControlModifier};
    static const ArrangeDesign types{3960, 2985, 23000, "ctlEditTypes.Prepare", Qt::AltModifier};
    switch (kind) {
    case ArrangeKind::Names:
        return names;
    case ArrangeKind::Groups:
        return groups;
    case ArrangeKind::Types:
        break;
    }
    return types;
}

// Design in twips: the list at 60, 60 above the button frame along the bottom; the buttons sit
// 60 below the frame's top, so the frame keeps the same margin below them.
constexpr double kMargin = 60;
constexpr double kButton = 315;
constexpr double kCommandWidth = 1050;
constexpr double kFrameWidth = 2790 + kCommandWidth;
// 60 + 315 + 60 = 435 twips; in the names design, 3000 high, the frame starts at 2565 and the list
// takes 60 to 2565.
constexpr double kFrameHeight = kMargin + kButton + kMargin;

} // namespace

ctlArrange::ctlArrange(ArrangeKind kind)
    : DialogControl(DesignOf(kind).width, DesignOf(kind).height, Sizing::Arrange), m_kind(kind)
{
    const ArrangeDesign& d = DesignOf(kind);
    lstArrange = Add<QListWidget>(QStringLiteral("lstArrange"), kMargin, kMargin, d.width - 2 * kMargin,
                                  d.height - kFrameHeight - kMargin);
    lstArrange->setSelectionMode(QAbstractItemView::SingleSelection);
    lstArrange->setFlow(QListView::TopToBottom);
    lstArrange->installEventFilter(this);

    fraCommands = Add<QFrame>(QStringLiteral("fraCommands"), kMargin, d.height - kFrameHeight, kFrameWidth, kFrameHeight);
    cmdUpUp = Add<QPushButton>(QStringLiteral("cmdUpUp"), 0, kMargin, kButton, kButton, fraCommands);
    cmdUp = Add<QPushButton>(QStringLiteral("cmdUp"), 360, kMargin, kButton, kButton, fraCommands);
    cmdDown = Add<QPushButton>(QStringLiteral("cmdDown"), 720, kMargin, kButton, kButton, fraCommands);
    cmdDownDown = Add<QPushButton>(QStringLiteral("cmdDownDown"), 1080, kMargin, kButton, kButton, fraCommands);
    cmdOk = Add<QPushButton>(QStringLiteral("cmdOk"), 1680, kMargin, kCommandWidth, kButton, fraCommands);
    cmdOk->setText(QStringLiteral("201"));
    cmdOk->setDefault(true);
    cmdCancel = Add<QPushButton>(QStringLiteral("cmdCancel"), 2790, kMargin, kCommandWidth, kButton, fraCommands);
    cmdCancel->setText(QStringLiteral("202"));
    cmdCancel->setShortcut(QKeySequence(Qt::Key_Escape));

    // MoveTo can raise, and Qt does not support exceptions that leave a slot, so each handler runs
    // inside Trapped. The handler is captured by value because the click comes long after this
    // lambda has returned.
    const auto onClick = [this](QPushButton* button, auto handler) {
        QObject::connect(button, &QPushButton::clicked, this, [this, handler] { Trapped([this, handler] { handler(); }); });
    };
    onClick(cmdUpUp, [this] { MoveTo(0); });
    onClick(cmdUp, [this] { MoveTo(lstArrange->currentRow() - 1); });
    onClick(cmdDown, [this] { MoveTo(lstArrange->currentRow() + 1); });
    onClick(cmdDownDown, [this] { MoveTo(lstArrange->count()); });
    onClick(cmdOk, [this] { ok(); });
    onClick(cmdCancel, [this] { cancel(); });
}

int32_t ctlArrange::TitleID() const
{
    return DesignOf(m_kind).title;
}

bool ctlArrange::AcceptsCommand(const TravinLib::IAppCommandPtr& cmd) const
{
    // A null command or one of another class casts to null and is refused, as is an arrange
    // command of another kind.
    auto arrange = std::dynamic_pointer_cast<ArrangeCommand>(cmd);
    return arrange && arrange->Kind() == m_kind;
}

std::shared_ptr<PelmoraData::Root> ctlArrange::CommandRoot() const
{
    auto cmd = Cmnd();
    return cmd ? cmd->Root() : nullptr;
}

void ctlArrange::LocalizeCaptions()
{
    DialogControl::LocalizeCaptions();
    TrapIgnore([this] {
        // The numbers run against the order on screen: 201 belongs to the last move button, 204 to
        // the first.
        const std::pair<QPushButton*, int> bitmaps[] = {
            {cmdDownDown, 201}, {cmdDown, 202}, {cmdUp, 203}, {cmdUpUp, 204}};
        for (const auto& [button, id] : bitmaps) {
            const QPixmap picture(QStringLiteral(":/PelmoraDlg/bitmap/%1.png").arg(id));
            button->setIcon(QIcon(picture));
            button->setIconSize(picture.size());
        }
    });
}

bool ctlArrange::OwnReady()
{
    auto cmd = Cmnd();
    if (!cmd || !Root())
        com::raiseVb(com::vbeObjectNotSet, QString::fromLatin1(kAppTitle));
    {
        // Loading runs inside a transaction of its own; the block ends its handle before the list
        // is filled.
        auto xact = Root()->StartTransaction(false, QString::fromLatin1(DesignOf(m_kind).logText));
        cmd->Prepare();
        xact->Done(false, false);
    }
    bool ready = false;
    // With any other operation the list stays empty and the dialog reports that it is not ready.
    if (cmd->Operation() == TravinLib::ecoUpdate) {
        for (int32_t i = 0; i < cmd->ItemCount(); ++i) {
            auto* item = new QListWidgetItem(cmd->ItemText(i), lstArrange);
            // The key travels with the entry, so ok can read the new order from the rows wherever
            // they were moved.
            item->setData(Qt::UserRole, cmd->ItemKey(i));
        }
        ready = true;
    }
    resize(keptSize());
    // Called directly because Qt sends no resize event when the size stays the same, and holds it
    // back while the widget is hidden.
    layoutControl();
    return ready;
}

void ctlArrange::MoveTo(int target)
{
    // The clamp uses the count before the entry is taken out, so count - 1 is the append position
    // afterwards. With four rows, row 1 moved to 3 leaves three rows and is inserted at 3, the
    // end. A target of -1, from Up on the first row, becomes 0 and the entry stays put.
    const int count = lstArrange->count();
    if (target >= count)
        target = count - 1;
    const int selected = lstArrange->currentRow();
    if (selected < 0)
        com::raiseVb(com::vbeInvalidCall, QString::fromLatin1(kAppTitle));
    // takeItem hands the entry over to the caller; insertItem gives it back to the list. It is
    // made current again so that repeated moves carry the same entry.
    QListWidgetItem* item = lstArrange->takeItem(selected);
    lstArrange->insertItem(std::max(target, 0), item);
    lstArrange->setCurrentItem(item);
}

bool ctlArrange::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != lstArrange || event->type() != QEvent::KeyPress)
        return DialogControl::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Without the modifier the list handles the key itself, so plain arrows change the selection
    // and do not move the entry.
    if (!(key->modifiers() & DesignOf(m_kind).modifier))
        return false;
    Trapped([this, key] { listKey(key); });
    // With the modifier held the list sees no key at all.
    key->accept();
    return true;
}

void ctlArrange::listKey(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Home:
        MoveTo(0);
        break;
    case Qt::Key_Up:
        MoveTo(lstArrange->currentRow() - 1);
        break;
    case Qt::Key_Down:
        MoveTo(lstArrange->currentRow() + 1);
        break;
    case Qt::Key_End:
        MoveTo(lstArrange->count() - 1);
        break;
    default:
        break;
    }
}

void ctlArrange::ok()
{
    auto cmd = Cmnd();
    // The list was filled from the command's items and moves keep its count, so every slot of the
    // new order gets a key. An error raised here or in Execute skips RaiseDone.
    for (int i = 0; i < lstArrange->count(); ++i)
        cmd->setItemKey(i, lstArrange->item(i)->data(Qt::UserRole).toInt());
    Events().Execute(cmd->Command());
    Events().RaiseDone(false);
}

void ctlArrange::cancel()
{
    Events().RaiseDone(true);
}

void ctlArrange::showEvent(QShowEvent* event)
{
    DialogControl::showEvent(event);
    // Selects the first row because MoveTo raises without a selection; the focus makes the list
    // receive the move keys.
    if (!lstArrange->isHidden() && lstArrange->count() > 0) {
        lstArrange->setCurrentRow(0);
        lstArrange->setFocus();
    }
}

void ctlArrange::resizeEvent(QResizeEvent* event)
{
    DialogControl::resizeEvent(event);
    Trapped([this] { layoutControl(); });
}

void ctlArrange::layoutControl()
{
    // The resize below can come back here through resizeEvent. This return stands before the guard
    // object, so the inner call does not clear the outer call's flag.
    if (m_layingOut)
        return;
    m_layingOut = true;
    // The destructor restores painting and the flag on every way out, an exception included.
    struct Done {
        ctlArrange* self;
        ~Done()
        {
            self->setUpdatesEnabled(true);
            self->m_layingOut = false;
        }
    } done{this};
    // Nothing is painted half laid out.
    setUpdatesEnabled(false);

    // Wide enough for the frame with its left margin repeated on the right, and twice the frame's
    // height so that some list remains. In design units that is 2 * 60 + 3840 = 3960 by 870.
    const QSize minimum(2 * fraCommands->x() + fraCommands->width(), 2 * fraCommands->height());
    if (width() < minimum.width() || height() < minimum.height())
        resize(size().expandedTo(minimum));
    const QSize inner = contentsRect().size();
    // The frame keeps to the bottom edge, and the list fills the space down to the frame's top.
    fraCommands->move(fraCommands->x(), inner.height() - fraCommands->height());
    lstArrange->resize(inner.width() - 2 * lstArrange->x(),
                       inner.height() - fraCommands->height() - lstArrange->y());

    const int gM = static_cast<int>(std::lround(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("gM"))));
    // A column is ten times the width of "gM": at 18 pixels that is 180, so a list 400 wide gets 2
    // columns and one 170 wide gets 0. The test on gM avoids a division by zero.
    m_columns = gM > 0 ? lstArrange->width() / (10 * gM) : 0;
    if (m_columns > 0) {
        // Entries run down a column and on into the next; the list scrolls sideways.
        lstArrange->setWrapping(true);
        const int rowHeight = QFontMetrics(lstArrange->font()).height() + 2;
        lstArrange->setGridSize(QSize(std::max(1, lstArrange->contentsRect().width() / m_columns), rowHeight));
    } else {
        lstArrange->setWrapping(false);
        // An invalid size switches the grid off, so the entries take their own heights again.
        lstArrange->setGridSize(QSize());
    }
    // sizeHint returns the current size, so a surrounding layout has to be told that it may have
    // changed.
    updateGeometry();
}

} // namespace PelmoraDlg
