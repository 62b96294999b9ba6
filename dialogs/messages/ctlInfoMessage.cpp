/*
 * Builds and runs a two-tab dialog for one name: a phone message form and an editable grid of tags
 * and values. OwnReady picks the first tab, and the grid is filled the first time its tab is
 * shown. One text box serves every cell edit: StartEdit lays it over the current cell and records
 * the row and column, and EndEdit writes the text back there. Message fields go into the command
 * as they change, whereas the grid is collected only in ok(), which sets the operation and has the
 * command executed.
 */
#include "dialogs/messages/ctlInfoMessage.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QPalette>
#include <QPixmap>
#include <QScrollBar>
#include <QTextCursor>
#include <cmath>

namespace PelmoraDlg {

namespace {

// These keys are stored as tab data, so the code can tell the tabs apart whatever captions they
// show.
const QString kMessage = QStringLiteral("MESSAGE");
const QString kInfo = QStringLiteral("INFO");

// Design in twips: the tab strip on top, both tabs' frames in its client area, the buttons below.
constexpr double kWidth = 6000;
constexpr double kTabHeight = 375;
// Each band starts 60 twips below the one above: the client area at 60 + 375 + 60 = 495 and the
// buttons at 495 + 3780 + 60 = 4335, which gives a total height of 4335 + 495 = 4830.
constexpr double kClientTop = 60 + kTabHeight + 60;
constexpr double kClientHeight = 3780;
constexpr double kCommandsTop = kClientTop + kClientHeight + 60;
constexpr double kHeight = kCommandsTop + 495;
constexpr double kField = 1500;
constexpr double kButton = 315;

// A cell of the header row or the margin column: shown in the button face, never edited.
QTableWidgetItem* FixedItem(const QString& text)
{
    // Each cell needs an item of its own, because the table takes ownership of what setItem
    // receives. With ItemIsEnabled as the sole flag, the item can be neither selected nor edited.
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(QPalette().button());
    return item;
}

} // namespace

ctlInfoMessage::ctlInfoMessage() : MessageControl(kWidth, kHeight)
{
    tabInfoMsg = Add<QTabBar>(QStringLiteral("tabInfoMsg"), 60, 60, kWidth - 120, kTabHeight);
    tabInfoMsg->setExpanding(false);
    tabInfoMsg->setDrawBase(true);
    // The tab texts are resource numbers until LocalizeCaptions replaces them with the strings.
    tabInfoMsg->addTab(QStringLiteral("22500"));
    tabInfoMsg->setTabData(0, kMessage);
    tabInfoMsg->addTab(QStringLiteral("22600"));
    tabInfoMsg->setTabData(1, kInfo);

    // MESSAGE
    fraInsertMessage = Add<QFrame>(QStringLiteral("fraInsertMessage"), 60, kClientTop, kWidth - 120, kClientHeight);
    const auto label = [this](const char* name, double left, double top, double width, const char* text) {
        auto* l = Add<QLabel>(QString::fromLatin1(name), left, top, width, 255, fraInsertMessage);
        l->setText(QString::fromLatin1(text));
        return l;
    };
    lblHeader = Add<QLabel>(QStringLiteral("lblHeader"), 120, 60, kWidth - 360, 420, fraInsertMessage);
    lblHeader->setText(QStringLiteral("22520"));
    lblFrom = label("lblFrom", 120, 645, 1320, "22506");
    txtContact = Add<QLineEdit>(QStringLiteral("txtContact"), kField, 600, kWidth - 120 - kField - 120, 315, fraInsertMessage);
    // The columns' size: the data layer refuses longer texts.
    txtContact->setMaxLength(50);
    lblFrom->setBuddy(txtContact);
    lblTlf = label("lblTlf", 120, 1005, 1320, "22504");
    txtTlf = Add<QLineEdit>(QStringLiteral("txtTlf"), kField, 960, 2400, 315, fraInsertMessage);
    txtTlf->setMaxLength(50);
    lblTlf->setBuddy(txtTlf);
    AddKinds(fraInsertMessage, kField, 1380, 3000, 285);
    lblAbout = label("lblAbout", 120, 2610, 1320, "22505");
    txtAbout = Add<QPlainTextEdit>(QStringLiteral("txtAbout"), kField, 2580, kWidth - 120 - kField - 120, 1080, fraInsertMessage);
    lblAbout->setBuddy(txtAbout);

    // INFO
    fraEditInfo = Add<QFrame>(QStringLiteral("fraEditInfo"), 60, kClientTop, kWidth - 120 - 480, kClientHeight);
    grdEditInfo = Add<QTableWidget>(QStringLiteral("grdEditInfo"), 0, 0, kWidth - 120 - 480, kClientHeight, fraEditInfo);
    grdEditInfo->setColumnCount(3);
    grdEditInfo->setRowCount(2);
    grdEditInfo->horizontalHeader()->hide();
    // The first column is a narrow margin: narrower than the style's smallest section.
    grdEditInfo->horizontalHeader()->setMinimumSectionSize(1);
    grdEditInfo->verticalHeader()->hide();
    // The table's own editors stay off; cells are edited through txtEdit alone, so that the row
    // can grow with the text and the keys can be handled in editKey.
    grdEditInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdEditInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    grdEditInfo->setWordWrap(true);
    // The columns share 97 % of the width; nothing lies beside them.
    grdEditInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdEditInfo->installEventFilter(this);
    txtEdit = Add<QPlainTextEdit>(QStringLiteral("txtEdit"), 0, 0, 1200, 315, fraEditInfo);
    txtEdit->setPlainText(QStringLiteral("Temp Edit Field"));
    txtEdit->setFrameShape(QFrame::NoFrame);
    txtEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Editing() is read from this hidden flag. Without the explicit hide the box would appear
    // together with its frame and count as an open edit.
    txtEdit->hide();
    txtEdit->setEnabled(false);
    txtEdit->installEventFilter(this);
    fraArrangeInfo = Add<QFrame>(QStringLiteral("fraArrangeInfo"), kWidth - 60 - 420, kClientTop, 420, kClientHeight);
    cmdUpUp = Add<QPushButton>(QStringLiteral("cmdUpUp"), 60, 0, kButton, kButton, fraArrangeInfo);
    cmdUp = Add<QPushButton>(QStringLiteral("cmdUp"), 60, 360, kButton, kButton, fraArrangeInfo);
    cmdDown = Add<QPushButton>(QStringLiteral("cmdDown"), 60, 720, kButton, kButton, fraArrangeInfo);
    cmdDownDown = Add<QPushButton>(QStringLiteral("cmdDownDown"), 60, 1080, kButton, kButton, fraArrangeInfo);
    fraEditInfo->hide();
    fraArrangeInfo->hide();

    fraCommands = Add<QFrame>(QStringLiteral("fraCommands"), 60, kCommandsTop, kWidth - 120, 495);
    // Placed from the right edge of the 5880 wide frame: OK covers 3480 to 4620 and Cancel 4740 to
    // 5880, with a gap of 120.
    cmdOk = Add<QPushButton>(QStringLiteral("cmdOk"), kWidth - 120 - 2 * 1140 - 120, 60, 1140, 375, fraCommands);
    cmdOk->setText(QStringLiteral("201"));
    cmdOk->setDefault(true);
    cmdCancel = Add<QPushButton>(QStringLiteral("cmdCancel"), kWidth - 120 - 1140, 60, 1140, 375, fraCommands);
    cmdCancel->setText(QStringLiteral("202"));
    cmdCancel->setShortcut(QKeySequence(Qt::Key_Escape));

    // The signals are connected last, so adding the tabs and setting the first texts above runs
    // none of these handlers.
    QObject::connect(tabInfoMsg, &QTabBar::currentChanged, this, [this] { Trapped([this] { tabClicked(); }); });
    // The message fields are copied to the command on every change, which is why ok() has nothing
    // to collect for the MESSAGE tab.
    QObject::connect(txtContact, &QLineEdit::textChanged, this,
                     [this](const QString& t) { Trapped([this, t] { Cmnd()->Contact = t; }); });
    QObject::connect(txtTlf, &QLineEdit::textChanged, this,
                     [this](const QString& t) { Trapped([this, t] { Cmnd()->Tlf = t; }); });
    QObject::connect(txtAbout, &QPlainTextEdit::textChanged, this,
                     [this] { Trapped([this] { Cmnd()->About = txtAbout->toPlainText(); }); });
    for (int i = 0; i < 4; ++i)
        QObject::connect(optType[static_cast<std::size_t>(i)], &QRadioButton::clicked, this,
                         [this, i] { Trapped([this, i] { Cmnd()->TypeID = i; }); });
    // A null character means the edit opens on the cell's present text instead of a typed key.
    QObject::connect(grdEditInfo, &QTableWidget::cellClicked, this, [this] { Trapped([this] { StartEdit(QChar()); }); });
    // The current cell has already moved when this runs. EndEdit goes by m_editRow and m_editCol,
    // so the text still lands in the cell that was being edited.
    QObject::connect(grdEditInfo, &QTableWidget::currentCellChanged, this, [this] {
        Trapped([this] {
            if (Editing())
                EndEdit(false);
        });
    });
    QObject::connect(txtEdit, &QPlainTextEdit::textChanged, this, [this] { Trapped([this] { editTextChanged(); }); });
    // The targets may lie outside the movable rows, such as 0 for the header; MoveRow brings them
    // into range.
    QObject::connect(cmdUpUp, &QPushButton::clicked, this, [this] { Trapped([this] { orderButton(0); }); });
    QObject::connect(cmdUp, &QPushButton::clicked, this,
                     [this] { Trapped([this] { orderButton(grdEditInfo->currentRow() - 1); }); });
    QObject::connect(cmdDown, &QPushButton::clicked, this,
                     [this] { Trapped([this] { orderButton(grdEditInfo->currentRow() + 1); }); });
    QObject::connect(cmdDownDown, &QPushButton::clicked, this,
                     [this] { Trapped([this] { orderButton(grdEditInfo->rowCount() - 1); }); });
    QObject::connect(cmdOk, &QPushButton::clicked, this, [this] { Trapped([this] { ok(); }); });
    QObject::connect(cmdCancel, &QPushButton::clicked, this, [this] { Trapped([this] { cancel(); }); });
}

QString ctlInfoMessage::Name()
{
    auto cmd = Cmnd();
    return cmd ? cmd->NameText : QString();
}

void ctlInfoMessage::LocalizeCaptions()
{
    DialogControl::LocalizeCaptions();
    TrapIgnore([this] {
        auto res = EnsureLibraryResources();
        tabInfoMsg->setTabText(0, res->GetString(22500));
        tabInfoMsg->setTabText(1, res->GetString(22600));
        const std::pair<QPushButton*, int> bitmaps[] = {
            {cmdDownDown, 201}, {cmdDown, 202}, {cmdUp, 203}, {cmdUpUp, 204}};
        for (const auto& [button, id] : bitmaps) {
            const QPixmap picture(QStringLiteral(":/PelmoraDlg/bitmap/%1.png").arg(id));
            button->setIcon(QIcon(picture));
            // The icon size follows the bitmap, so the picture is not scaled down to the style's
            // default size.
            button->setIconSize(picture.size());
        }
    });
}

// The command and its root must be set beforehand, otherwise an object-not-set error is raised.
// The method lays out the grid's fixed cells, prepares the command and chooses the tab to open
// with.
bool ctlInfoMessage::OwnReady()
{
    auto cmd = Cmnd();
    if (!cmd || !Root())
        com::raiseVb(com::vbeObjectNotSet, QString::fromLatin1(kAppTitle));
    // The heading in the control's face, larger and bold; the grid's fixed cells and widths.
    QFont header = font();
    header.setPointSize(15);
    header.setBold(true);
    lblHeader->setFont(header);
    {
        auto res = EnsureLibraryResources();
        grdEditInfo->setItem(0, 0, FixedItem(QString()));
        grdEditInfo->setItem(0, 1, FixedItem(res->GetString(22517)));
        grdEditInfo->setItem(0, 2, FixedItem(res->GetString(22518)));
        sizeColumns();
        grdEditInfo->setRowHeight(0, textHeight(QStringLiteral("gM")));
        // Row 1 is a blank entry row until FillGrid sets the real number of rows.
        grdEditInfo->setItem(1, 0, FixedItem(QString()));
        grdEditInfo->setRowHeight(1, textHeight(QString()));
    }
    cmd->Prepare();

    selectTab(kMessage);
    {
        auto xact = Root()->Database()->StartTransaction(false, QStringLiteral("ctlInfoMessage.Prepare"));
        cmd->Prepare();
        xact->Done(false, false);
    }
    const int32_t operation = cmd->Operation();
    // The login is looked up only for an insert. Delete and update are accepted with the MESSAGE
    // tab in front, and other operations give false.
    if (operation != TravinLib::ecoInsert)
        return operation == TravinLib::ecoDelete || operation == TravinLib::ecoUpdate;
    QString userName;
    {
        auto xact = Root()->StartTransaction(false, QStringLiteral("ctlInfoMessage.Prepare"));
        cmd->Prepare();
        auto names = Root()->CreateNames();
        QString name;
        int32_t color = 0, session = 0, owner = 0;
        names->Query(cmd->NameID, name, color, session, userName, owner);
        xact->Done(false, false);
    }
    // An empty user name means that the name has no login. The dialog then opens on INFO, and
    // tabClicked turns down the MESSAGE tab.
    m_noLogin = userName.isEmpty();
    if (m_noLogin)
        selectTab(kInfo);
    return true;
}

QString ctlInfoMessage::selectedKey() const
{
    return tabInfoMsg->tabData(tabInfoMsg->currentIndex()).toString();
}

void ctlInfoMessage::selectTab(const QString& key)
{
    // Any key other than INFO selects the first tab.
    const int index = key == kInfo ? 1 : 0;
    if (tabInfoMsg->currentIndex() != index) {
        // Moving the strip from code would otherwise emit currentChanged and bring tabClicked back
        // into this method.
        const QSignalBlocker block(tabInfoMsg);
        tabInfoMsg->setCurrentIndex(index);
    }
    if (key == kInfo) {
        showInfo();
    } else {
        fraEditInfo->hide();
        fraArrangeInfo->hide();
        fraInsertMessage->show();
    }
}

void ctlInfoMessage::tabClicked()
{
    // The strip has already switched when this runs. It is set back to INFO before the error is
    // raised, so strip and visible frames agree again.
    if (selectedKey() == kMessage && m_noLogin) {
        {
            const QSignalBlocker block(tabInfoMsg);
            tabInfoMsg->setCurrentIndex(1);
        }
        RaiseAppError(22591, QString(), QString());
    }
    selectTab(selectedKey());
}

void ctlInfoMessage::showInfo()
{
    fraInsertMessage->hide();
    fraEditInfo->show();
    fraArrangeInfo->show();
    // The grid is filled once, on the first showing. Later tab changes keep the rows as they are,
    // including edits not yet saved.
    if (!m_gridFilled) {
        m_gridFilled = true;
        FillGrid();
    }
    // Focus is set only if the grid can take it; the INFO tab may be selected while the dialog is
    // not yet visible.
    if (grdEditInfo->isVisible() && grdEditInfo->isEnabled())
        grdEditInfo->setFocus();
}

// Gives 1.2 times the font height for each line, counting line breaks and not wrapped lines. With
// a font height of 15, "a\nb" has two lines and gives 36, and an empty text counts as one line and
// gives 18.
int ctlInfoMessage::textHeight(const QString& text) const
{
    const QFontMetrics fm(grdEditInfo->font());
    const auto lines = std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1);
    return static_cast<int>(std::lround(1.2 * static_cast<double>(lines * fm.height())));
}

void ctlInfoMessage::setRowHeight(int row)
{
    // The value alone sets the height, since a tag is a single line. A cell without an item counts
    // as empty text.
    const QTableWidgetItem* value = grdEditInfo->item(row, 2);
    grdEditInfo->setRowHeight(row, textHeight(value ? value->text() : QString()));
}

void ctlInfoMessage::FillGrid()
{
    com::Variant info;
    {
        auto xact = Root()->StartTransaction(false, QStringLiteral("InfoMessage.FetchInfo"));
        info = Cmnd()->FetchInfo();
        xact->Done(false, false);
    }
    const std::vector<InfoTag> tags = InfoListOf(info);
    // One header row, one row per tag and one blank row for a new tag: three tags make five rows,
    // with the tags in rows 1 to 3 and row 4 blank. No tags leave the header and the blank row.
    grdEditInfo->setRowCount(1 + static_cast<int>(tags.size()) + 1);
    for (int row = 1; row < grdEditInfo->rowCount(); ++row) {
        grdEditInfo->setItem(row, 0, FixedItem(QString()));
        // The blank row gets no items in columns 1 and 2; EndEdit creates them when text is
        // entered.
        if (row - 1 < static_cast<int>(tags.size())) {
            grdEditInfo->setItem(row, 1, new QTableWidgetItem(tags[static_cast<std::size_t>(row - 1)].first));
            grdEditInfo->setItem(row, 2, new QTableWidgetItem(tags[static_cast<std::size_t>(row - 1)].second));
        }
        setRowHeight(row);
    }
    grdEditInfo->setCurrentCell(1, 1);
}

// Opens the edit box over the current cell. A null KeyAscii keeps the cell's text and selects it
// all; a typed character replaces the text, with the caret placed after it.
void ctlInfoMessage::StartEdit(QChar KeyAscii)
{
    const int row = grdEditInfo->currentRow();
    const int col = grdEditInfo->currentColumn();
    // Row 0 and column 0 are fixed, and -1 means there is no current cell.
    if (row < 1 || col < 1)
        return;
    m_editRow = row;
    m_editCol = col;
    // The box and the grid share one parent, so the cell's position within the viewport is shifted
    // by the offsets of the viewport and of the grid.
    const QPoint at = grdEditInfo->pos() + grdEditInfo->viewport()->pos() +
                      QPoint(grdEditInfo->columnViewportPosition(col), grdEditInfo->rowViewportPosition(row));
    txtEdit->setGeometry(at.x(), at.y(), grdEditInfo->columnWidth(col), grdEditInfo->rowHeight(row));
    const QTableWidgetItem* item = grdEditInfo->item(row, col);
    {
        // The height is left to the explicit call at the end, because editTextChanged does nothing
        // until the box is shown.
        const QSignalBlocker block(txtEdit);
        txtEdit->setPlainText(KeyAscii.isNull() ? (item ? item->text() : QString()) : QString(KeyAscii));
    }
    QTextCursor cursor = txtEdit->textCursor();
    // For a typed character both moves go to the end, so nothing is selected and the next key is
    // appended. Otherwise the anchor stays at the start and the whole text is selected.
    cursor.movePosition(KeyAscii.isNull() ? QTextCursor::Start : QTextCursor::End);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    txtEdit->setTextCursor(cursor);
    txtEdit->setEnabled(true);
    txtEdit->show();
    txtEdit->raise();
    txtEdit->setFocus();
    editTextChanged();
}

// Closes the box and, unless Cancel is set, stores its text in the recorded cell. The box is
// hidden first, so Editing() is already false while the grid is being changed.
void ctlInfoMessage::EndEdit(bool Cancel)
{
    txtEdit->hide();
    txtEdit->setEnabled(false);
    if (m_editRow < 1)
        return;
    if (!Cancel) {
        QTableWidgetItem* item = grdEditInfo->item(m_editRow, m_editCol);
        if (!item) {
            item = new QTableWidgetItem;
            grdEditInfo->setItem(m_editRow, m_editCol, item);
        }
        item->setText(txtEdit->toPlainText());
        // Storing into the last row uses up the blank one, so another is appended: with five rows,
        // an edit in row 4 adds row 5. This happens even if the stored text is empty.
        if (m_editRow == grdEditInfo->rowCount() - 1) {
            const int last = grdEditInfo->rowCount();
            grdEditInfo->insertRow(last);
            grdEditInfo->setItem(last, 0, FixedItem(QString()));
            setRowHeight(last);
        }
    }
    // Needed after a cancel too, as typing may have changed the row's height.
    setRowHeight(m_editRow);
    m_editRow = -1;
    if (grdEditInfo->isVisible() && grdEditInfo->isEnabled())
        grdEditInfo->setFocus();
}

void ctlInfoMessage::editTextChanged()
{
    if (!Editing() || m_editRow < 1)
        return;
    // The row grows with the text.
    const int height = textHeight(txtEdit->toPlainText() + QStringLiteral("gM"));
    txtEdit->resize(txtEdit->width(), height);
    // While a tag is edited the row follows the tag's text, even beside a value of several lines;
    // EndEdit restores the height the value needs.
    grdEditInfo->setRowHeight(m_editRow, height);
}

// Moves the current row to NewRow, limited to the rows between the header and the last row, and
// returns the row used. The caller has to select that row, as the grid's signals are blocked
// during the move.
int ctlInfoMessage::MoveRow(int NewRow)
{
    if (Editing())
        EndEdit(false);
    // Counted after EndEdit, which may have appended a row.
    const int rows = grdEditInfo->rowCount();
    const int current = grdEditInfo->currentRow();
    // With five rows the valid targets are 1 to 3: 4 becomes 3, and 0 or less becomes 1. With only
    // two rows the first limit gives 0 and the second lifts it to 1.
    if (NewRow >= rows - 1)
        NewRow = rows - 2;
    if (NewRow < 1)
        NewRow = 1;
    if (current < 1)
        return NewRow;
    // The texts are copied first because removeRow deletes the items.
    const QString tag = grdEditInfo->item(current, 1) ? grdEditInfo->item(current, 1)->text() : QString();
    const QString value = grdEditInfo->item(current, 2) ? grdEditInfo->item(current, 2)->text() : QString();
    const QSignalBlocker block(grdEditInfo);
    grdEditInfo->removeRow(current);
    // NewRow is the final position and needs no correction for the removed row. Moving row 1 to 3
    // shifts rows 2 and 3 up to 1 and 2, and the insert at 3 puts the moved row right after them.
    grdEditInfo->insertRow(NewRow);
    grdEditInfo->setItem(NewRow, 0, FixedItem(QString()));
    grdEditInfo->setItem(NewRow, 1, new QTableWidgetItem(tag));
    grdEditInfo->setItem(NewRow, 2, new QTableWidgetItem(value));
    setRowHeight(NewRow);
    return NewRow;
}

void ctlInfoMessage::orderButton(int target)
{
    // Column 0 is the fixed margin, so the selection goes to the tag column at the least.
    const int col = std::max(1, grdEditInfo->currentColumn());
    const int row = MoveRow(target);
    grdEditInfo->setCurrentCell(row, col);
}

// The columns share 97 % of the grid's width.
void ctlInfoMessage::sizeColumns()
{
    // The margin is half the width of "gM", and the rest is split one to two between tag and
    // value. A grid 360 wide with "gM" at 20 gives a margin of 10 and a usable width of 349.2,
    // hence columns of 113 and 226.
    const QFontMetrics fm(grdEditInfo->font());
    const int gM = fm.horizontalAdvance(QStringLiteral("gM"));
    const int margin = static_cast<int>(std::lround(gM / 2.0));
    const double usable = grdEditInfo->width() * 0.97;
    grdEditInfo->setColumnWidth(0, margin);
    grdEditInfo->setColumnWidth(1, static_cast<int>(std::lround((usable - margin) / 3)));
    grdEditInfo->setColumnWidth(2, static_cast<int>(std::lround(2 * (usable - margin) / 3)));
}

// Key presses in the grid and the edit box are offered to gridKey and editKey; other events go to
// the base class. A false result lets the watched widget handle the key as usual.
bool ctlInfoMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return MessageControl::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    bool consumed = false;
    if (watched == grdEditInfo)
        Trapped([&] { consumed = gridKey(key); });
    else if (watched == txtEdit)
        Trapped([&] { consumed = editKey(key); });
    return consumed;
}

bool ctlInfoMessage::gridKey(QKeyEvent* key)
{
    const bool alt = key->modifiers() & Qt::AltModifier;
    // This start value is not used: each key that gets past the switch sets its own target.
    int target = -2;
    switch (key->key()) {
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_Up:
        target = grdEditInfo->currentRow() - 1;
        break;
    case Qt::Key_Down:
        target = grdEditInfo->currentRow() + 1;
        break;
    case Qt::Key_End:
        target = grdEditInfo->rowCount() - 1;
        break;
    case Qt::Key_F2:
        StartEdit(QChar());
        return true;
    default: {
        const QString text = key->text();
        // A printable character opens the edit and becomes its first text. Tab, Enter and the Left
        // and Right arrows carry no printable text and are left to the grid.
        if (!alt && text.size() == 1 && text.at(0).isPrint()) {
            StartEdit(text.at(0));
            return true;
        }
        return false;
    }
    }
    // Home, Up, Down and End move rows with Alt and do nothing without it.
    if (alt) {
        const int col = std::max(1, grdEditInfo->currentColumn());
        grdEditInfo->setCurrentCell(MoveRow(target), col);
    }
    return true;
}

// Arrow keys leave the cell only when the caret is at the matching end of the text; elsewhere they
// move the caret. Directly after an edit opens with its text selected, the caret is at the end, so
// Right or Down moves on at once.
bool ctlInfoMessage::editKey(QKeyEvent* key)
{
    const QTextCursor cursor = txtEdit->textCursor();
    const bool atStart = cursor.atStart();
    const bool atEnd = cursor.atEnd();
    // Copied now because EndEdit resets m_editRow to -1.
    int row = m_editRow;
    int col = m_editCol;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A tag is one line: Enter ends its edit. A value takes the line break.
        if (m_editCol == 1) {
            EndEdit(false);
            return true;
        }
        return false;
    case Qt::Key_Tab:
        // A tag holds no tab: Tab goes on to the tag's value, as in "Phone", Tab, "555-1234".
        if (m_editCol != 1 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        ++col;
        break;
    case Qt::Key_Up:
        // Row 1 is the top limit, as row 0 is the header.
        if (!atStart || row - 1 < 1)
            return false;
        --row;
        break;
    case Qt::Key_Down:
        // Checked before EndEdit can append a row, so Down in the last row stays in the box.
        if (!atEnd || row + 1 >= grdEditInfo->rowCount())
            return false;
        ++row;
        break;
    case Qt::Key_Left:
        if (!atStart || col - 1 < 1)
            return false;
        --col;
        break;
    case Qt::Key_Right:
        if (!atEnd || col + 1 >= grdEditInfo->columnCount())
            return false;
        ++col;
        break;
    default:
        return false;
    }
    // The text is stored before the selection moves. The new cell is only selected; a click, F2 or
    // a typed character opens it.
    EndEdit(false);
    const QSignalBlocker block(grdEditInfo);
    grdEditInfo->setCurrentCell(grdEditInfo->currentRow(), col);
    grdEditInfo->setCurrentCell(row, col);
    return true;
}

void ctlInfoMessage::ok()
{
    auto cmd = Cmnd();
    // The visible tab decides what is done: MESSAGE inserts a message and requires its text, INFO
    // saves the tags.
    if (selectedKey() == kMessage) {
        if (txtAbout->toPlainText().isEmpty())
            RaiseAppError(22590, QString(), QString());
        cmd->setOperation(TravinLib::ecoInsert);
        Events().Execute(cmd->Command());
        Events().RaiseDone(false);
        return;
    }
    // With an edit open, OK only stores the cell and leaves the dialog up; a second OK saves.
    if (Editing()) {
        EndEdit(false);
        return;
    }
    std::vector<InfoTag> tags;
    // The header is left out, but the blank last row is not: five rows hand over four pairs, the
    // last of them empty if nothing was entered. Row order becomes tag order.
    for (int row = 1; row < grdEditInfo->rowCount(); ++row) {
        const QTableWidgetItem* tag = grdEditInfo->item(row, 1);
        const QTableWidgetItem* value = grdEditInfo->item(row, 2);
        tags.emplace_back(tag ? tag->text() : QString(), value ? value->text() : QString());
    }
    // Operation and tag list must both be in place before Execute, which receives nothing but the
    // command.
    cmd->setOperation(TravinLib::ecoUpdate);
    cmd->Info = InfoListVariant(tags);
    Events().Execute(cmd->Command());
    Events().RaiseDone(false);
}

void ctlInfoMessage::cancel()
{
    // The first Cancel or Escape drops the open edit and leaves the cell's text as it was; the
    // next one ends the dialog.
    if (Editing()) {
        EndEdit(true);
        return;
    }
    Events().RaiseDone(true);
}

} // namespace PelmoraDlg
