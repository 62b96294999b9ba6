/*
 * Builds the search dialog, passes the user's choices to the report command and shows the
 * command's result table through a read-only grid model. OwnReady connects the command, lists and
 * stored column widths. After that, edits write straight into the command. Choosing a group
 * enumerates its names again, and the list sinks fill the combo boxes during such enumerations.
 * Searching, clearing and language-dependent formats reach the grid through ResultModel::refresh,
 * because the model keeps no copy of the rows. m_ready separates setup from use: column widths are
 * saved only while it is set.
 */
#include "reports/ctlRepDefault.h"

#include "common/format.h"
#include "common/oledatetime.h"
#include "forms/captions.h"
#include "forms/dateformats.h"
#include "forms/screenmetrics.h"
#include "platform/registry/usersettings.h"
#include "reports/frmPreview.h"
#include "reports/modPelmoraReport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QHeaderView>
#include <QLocale>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QShortcut>
#include <cmath>

Q_LOGGING_CATEGORY(lcRepDefault, "pelmora.reports.repdefault")

namespace PelmoraRpt {

namespace {

// The design size belongs to the same coordinate system as the positions passed to Add in the
// constructor, where the main frames are 5655 wide.
constexpr double kDesignWidth = 5700;
constexpr double kDesignHeight = 3300;
// The sixth column, index 5, holds the instance number and starts with width zero. Loops over
// kColumns include it, while the width calculation in OwnReady stops at five and leaves it alone.
constexpr int kColumns = 6;
const QString kSection = QStringLiteral("RepDefault");

QString text(int32_t id) { return EnsureLibraryResources()->GetString(id); }

// Column 3 is stored under "ColWidth.3". The key depends on the column's position, so reordering
// the columns would give stored widths to the wrong ones.
QString widthKey(int column) { return QStringLiteral("ColWidth.") + QString::number(column); }

} // namespace

// --- the grid's model --------------------------------------------------------------------------

void ResultModel::setCommand(std::shared_ptr<RepDefault> command)
{
    // The reset brackets the exchange of the command because the row count and all cell contents
    // come from it; views must drop their old indexes.
    beginResetModel();
    m_command = std::move(command);
    endResetModel();
}

void ResultModel::refresh()
{
    beginResetModel();
    // The date format is a library text, read here and kept for data(). Until the first refresh it
    // is empty, which is why OwnReady calls fillGrid(false) even when nothing is searched.
    m_format = text(26019);
    endResetModel();
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent yields zero. Without a command the grid is
    // empty, but columnCount still reports six columns, which lets the constructor set widths
    // before a command exists.
    if (parent.isValid() || !m_command)
        return 0;
    // RowCount is one more than the rows shown here: a count of 4 gives grid rows 0 to 2, which
    // data() reads from Rows at the same indexes.
    return m_command->Result().RowCount() - 1;
}

int ResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the current table, as the command can replace or empty its result
    // before refresh() tells the views. An index from the earlier, longer table then gets an empty
    // value.
    if (!m_command || !index.isValid() || index.row() >= rowCount())
        return {};
    const ResultRow& row = m_command->Result().Rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: return common::FormatDate(row.DtgStart, m_format);
        case 1: return common::FormatDate(row.DtgStop, m_format);
        // Names, types and texts may have several lines; the grid shows the first, in keeping with
        // its fixed row height and disabled word wrap.
        case 2: return FirstLine(row.NameText);
        case 3: return FirstLine(row.TypeText);
        case 4: return FirstLine(row.Text);
        case 5: return QString::number(row.Instance);
        default: return {};
        }
    // The event's key is available from any column of the row under the user role, without being
    // displayed.
    case Qt::UserRole: return row.EventID;
    case Qt::TextAlignmentRole:
        return index.column() < 5 ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)) : QVariant();
    default: return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    // Titles use consecutive resource ids: column 0 reads 26010 and column 5 reads 26015. A new
    // column needs its title at the next id, and 26019 is already taken by the date format.
    if (role == Qt::DisplayRole)
        return text(26010 + section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// --- the list sinks ----------------------------------------------------------------------------

struct ctlRepDefault::GroupSink : PelmoraData::GroupsEvents {
    ctlRepDefault* c;
    explicit GroupSink(ctlRepDefault* owner) : c(owner) {}
    void OnClear() override { c->groupsClear(); }
    void OnAdd(int32_t Key, const QString& Name, int32_t) override { c->groupsAdd(Key, Name); }
};

struct ctlRepDefault::NameSink : PelmoraData::NamesEvents {
    ctlRepDefault* c;
    explicit NameSink(ctlRepDefault* owner) : c(owner) {}
    void OnClear() override { c->namesClear(); }
    void OnAdd(int32_t Key, const QString& Name, int32_t, int32_t, int32_t) override { c->namesAdd(Key, Name); }
};

// --- the control -------------------------------------------------------------------------------

ctlRepDefault::ctlRepDefault()
    : DialogControlOf(kDesignWidth, kDesignHeight, Sizing::Arrange), m_groupSink(std::make_unique<GroupSink>(this)),
      m_nameSink(std::make_unique<NameSink>(this))
{
    // The design's font: the host's font scales the design from it.
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    fraSelect = Add<QFrame>(QStringLiteral("fraSelect"), 0, 0, 5655, 1215);
    lblSelect = Add<QLabel>(QStringLiteral("lblSelect"), 120, 120, 1095, 255, fraSelect);
    // Captions are entered as resource numbers in text form. LocalizeCaptions later goes over the
    // control with the library's resources, so a new label or button needs an id here, not
    // readable text.
    lblSelect->setText(QStringLiteral("26005"));
    txtSelect = Add<QLineEdit>(QStringLiteral("txtSelect"), 1320, 120, 4320, 285, fraSelect);
    lblSelect->setBuddy(txtSelect);
    lblGroups = Add<QLabel>(QStringLiteral("lblGroups"), 120, 480, 1095, 255, fraSelect);
    lblGroups->setText(QStringLiteral("26001"));
    cboGroups = Add<QComboBox>(QStringLiteral("cboGroups"), 1320, 480, 1800, 315, fraSelect);
    lblGroups->setBuddy(cboGroups);
    lblNames = Add<QLabel>(QStringLiteral("lblNames"), 120, 840, 1095, 255, fraSelect);
    lblNames->setText(QStringLiteral("26002"));
    cboNames = Add<QComboBox>(QStringLiteral("cboNames"), 1320, 840, 1800, 315, fraSelect);
    lblNames->setBuddy(cboNames);
    fraPeriod = Add<QFrame>(QStringLiteral("fraPeriod"), 3360, 480, 2295, 855, fraSelect);
    lblFrom = Add<QLabel>(QStringLiteral("lblFrom"), 0, 0, 855, 255, fraPeriod);
    lblFrom->setText(QStringLiteral("26003"));
    dtpFrom = Add<QDateTimeEdit>(QStringLiteral("dtpFrom"), 840, 0, 1455, 315, fraPeriod);
    lblFrom->setBuddy(dtpFrom);
    lblTo = Add<QLabel>(QStringLiteral("lblTo"), 0, 360, 855, 255, fraPeriod);
    lblTo->setText(QStringLiteral("26004"));
    dtpTo = Add<QDateTimeEdit>(QStringLiteral("dtpTo"), 840, 360, 1455, 315, fraPeriod);
    lblTo->setBuddy(dtpTo);
    grdReport = Add<QTableView>(QStringLiteral("grdReport"), 0, 1200, 5655, 1575);
    fraCommands = Add<QFrame>(QStringLiteral("fraCommands"), 0, 2760, 5655, 495);
    cmdFind = Add<QPushButton>(QStringLiteral("cmdFind"), 120, 120, 900, 300, fraCommands);
    cmdFind->setText(QStringLiteral("205"));
    cmdFind->setDefault(true);
    cmdPrint = Add<QPushButton>(QStringLiteral("cmdPrint"), 1200, 120, 900, 300, fraCommands);
    cmdPrint->setText(QStringLiteral("210"));
    cmdPreview = Add<QPushButton>(QStringLiteral("cmdPreview"), 2280, 120, 900, 300, fraCommands);
    cmdPreview->setText(QStringLiteral("211"));
    cmdClear = Add<QPushButton>(QStringLiteral("cmdClear"), 3360, 120, 1020, 300, fraCommands);
    cmdClear->setText(QStringLiteral("206"));
    cmdClose = Add<QPushButton>(QStringLiteral("cmdClose"), 4560, 120, 1020, 300, fraCommands);
    cmdClose->setText(QStringLiteral("203"));

    // The pickers show the locale's short date and keep the time of day they were given.
    for (QDateTimeEdit* dtp : {dtpFrom, dtpTo}) {
        dtp->setCalendarPopup(true);
        dtp->setDisplayFormat(forms::ShortDateFormat());
        TypeByField(dtp);
    }

    // The model has to be set before the column widths below, since a header without sections
    // ignores a width given to it.
    grdReport->setModel(&m_model);
    grdReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdReport->setSelectionMode(QAbstractItemView::SingleSelection);
    grdReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdReport->verticalHeader()->hide();
    grdReport->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    grdReport->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grdReport->setWordWrap(false);
    // First widths from the control's width: tenths of it, the hidden column none.
    const double w = width();
    // The tenths add up to 10, so the visible columns fill the width: 570 pixels give 57, 57, 114,
    // 114, 228 and 0. OwnReady replaces the first five with widths based on the font.
    const double tenths[kColumns] = {1, 1, 2, 2, 4, 0};
    for (int c = 0; c < kColumns; ++c)
        grdReport->setColumnWidth(c, static_cast<int>(std::lround(w * tenths[c] / 10)));

    // Enter and Esc reach Find and Close wherever the focus is inside the control.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(enter, &QShortcut::activated, this, [this] { cmdFind_Click(); });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, this, [this] { cmdClose_Click(); });

    QObject::connect(txtSelect, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Changes made by code arrive here too, so setText and clear also update the command. A
        // change that comes before there is a command is ignored. The two date handlers work the
        // same way.
        Trapped([&] { if (Cmnd()) Cmnd()->MatchText = t; });
    });
    QObject::connect(dtpFrom, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& v) {
        Trapped([&] { if (Cmnd()) Cmnd()->IvalT0 = common::fromDateTime(v); });
    });
    QObject::connect(dtpTo, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& v) {
        Trapped([&] { if (Cmnd()) Cmnd()->IvalT1 = common::fromDateTime(v); });
    });
    // The activated signal reports choices by the user, not setCurrentIndex. Code that selects an
    // entry therefore calls the matching click handler itself to bring the command up to date.
    QObject::connect(cboGroups, &QComboBox::activated, this, [this] { Trapped([this] { cboGroups_Click(); }); });
    QObject::connect(cboNames, &QComboBox::activated, this, [this] { Trapped([this] { cboNames_Click(); }); });
    QObject::connect(cmdFind, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
    QObject::connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    QObject::connect(cmdPreview, &QPushButton::clicked, this, [this] { cmdPreview_Click(); });
    QObject::connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    QObject::connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    QObject::connect(grdReport, &QTableView::doubleClicked, this,
                     [this](const QModelIndex& index) { grdReport_DblClick(index.row() + 1); });
    // The widths are the user's: kept when the focus leaves the control.
    m_focusWatch = QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Either widget may be null, for example when the whole application loses focus. Null
        // counts as outside, so leaving for another program also saves the widths, while moves
        // between the dialog's own children do not.
        const auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
        if (m_ready && inside(old) && !inside(now))
            SaveColumnWidths();
    });
}

ctlRepDefault::~ctlRepDefault()
{
    // The children go after this part of the control: no focus change may reach it then.
    QObject::disconnect(m_focusWatch);
    if (m_ready)
        SaveColumnWidths();
    m_ready = false;
    // The sinks hold a plain pointer to this control and are destroyed with it, so they must be
    // disconnected before the lists can raise another event.
    if (mGroups)
        mGroups->events().disconnect(m_groupCookie);
    if (mNames)
        mNames->events().disconnect(m_nameCookie);
}

QString ctlRepDefault::Name() { return text(26000); }

void ctlRepDefault::setResources(TravinLib::IResourcesPtr NewResources) { setLibraryResources(std::move(NewResources)); }

TravinLib::IResourcesPtr ctlRepDefault::Resources() { return LibraryResources(); }

void ctlRepDefault::LocalizeCaptions()
{
    PelmoraDlg::TrapIgnore([this] { forms::LocalizeCaptions(this, *EnsureLibraryResources()); });
    Events().clearPending();
}

bool ctlRepDefault::OwnReady()
{
    const auto cmd = Cmnd();
    m_model.setCommand(cmd);
    // Column widths in "gM" widths, measured in the font the control now has, so that they
    // grow with the texts they show.
    const double w0 = QFontMetricsF(font()).horizontalAdvance(QStringLiteral("gM"));
    // Read before the columns are set, this is the width shared out below.
    const double gridWidth = grdReport->width();
    // A date column is at least as wide as a date in the grid's format: the design's five "gM"
    // were measured in a narrower font.
    const double dateWidth = std::max(5 * w0, QFontMetricsF(grdReport->font()).horizontalAdvance(
                                                  common::FormatDate(46000.5, text(26019))) + 12);
    // The 30 units are the nominal sum of the first four columns, 5 + 5 + 10 + 10. With w0 at 20,
    // a 900-pixel grid leaves 300 for the text; a 500-pixel grid leaves nothing, so the text gets
    // 400 and the grid scrolls or fitColumns adjusts it.
    const double widths[5] = {dateWidth, dateWidth, 10 * w0, 10 * w0, 30 * w0 < gridWidth ? gridWidth - 30 * w0 : 20 * w0};
    for (int c = 0; c < 5; ++c)
        grdReport->setColumnWidth(c, static_cast<int>(std::lround(widths[c])));
    grdReport->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);

    // OwnReady can run again on the same control. The old cookies belong to the old lists and must
    // be used before those lists are replaced.
    if (mGroups)
        mGroups->events().disconnect(m_groupCookie);
    if (mNames)
        mNames->events().disconnect(m_nameCookie);
    mGroups = Root()->CreateGroups();
    mNames = Root()->CreateNames();
    m_groupCookie = mGroups->events().connect(m_groupSink.get());
    m_nameCookie = mNames->events().connect(m_nameSink.get());

    int32_t count = 0;
    {
        auto xact = Root()->StartTransaction(false, QStringLiteral("RepDefault.Prepare"));
        // Prepare comes before the enumeration because groupsAdd compares each key with the
        // command's GroupID to find the entry to select.
        cmd->Prepare();
        m_filling = true;
        count = mGroups->Enumerate();
        m_filling = false;
        fillGrid(false);
        xact->Done(false, false);
    }
    // This runs after the block above has ended its transaction, as cboGroups_Click starts one of
    // its own. It also fills the names list, so the names need no separate enumeration here.
    if (count != 0) {
        cboGroups->setCurrentIndex(m_groupIndex);
        cboGroups_Click();
    } else {
        cboGroups->setCurrentIndex(-1);
    }
    dtpFrom->setDateTime(common::toDateTime(cmd->IvalT0));
    dtpTo->setDateTime(common::toDateTime(cmd->IvalT1));
    cmdPrint->setEnabled(cmd->Prn != nullptr);
    txtSelect->setText(cmd->MatchText);
    // The stored widths come after the calculated ones, which serve as defaults. m_ready is set
    // only afterwards, so a hide or focus change during setup cannot overwrite the user's settings
    // with calculated widths.
    restoreColumnWidths();
    m_ready = true;
    arrange();
    fitColumns();
    return true;
}

void ctlRepDefault::restoreColumnWidths()
{
    for (int c = 0; c < kColumns; ++c) {
        // Widths are stored in twips rather than pixels, so they keep their size on a screen with
        // another resolution. The present width is the default when nothing is stored.
        const QString current = QString::number(std::lround(forms::TwipsX(grdReport->columnWidth(c))));
        const QString stored = registry::GetSetting(QString::fromLatin1(kAppTitle), kSection, widthKey(c), current);
        bool ok = false;
        const double twips = stored.trimmed().toDouble(&ok);
        // The number parser also accepts "nan" and "inf", hence the separate test for finite
        // values. Zero is allowed, as it is the normal width of the hidden column.
        if (!ok || !std::isfinite(twips) || twips < 0) {
            // A width someone edited into something else is not worth refusing the dialog for.
            qCWarning(lcRepDefault) << "ignoring the stored width" << stored << "of column" << c;
            continue;
        }
        grdReport->setColumnWidth(c, forms::PixelsX(std::round(twips)));
    }
}

void ctlRepDefault::SaveColumnWidths()
{
    // Failures are swallowed because this also runs from the destructor and from hide and focus
    // events, where an exception must not escape.
    PelmoraDlg::TrapIgnore([this] {
        for (int c = 0; c < kColumns; ++c)
            registry::SaveSetting(QString::fromLatin1(kAppTitle), kSection, widthKey(c),
                                  QString::number(std::lround(forms::TwipsX(grdReport->columnWidth(c)))));
    });
}

void ctlRepDefault::hideEvent(QHideEvent* event)
{
    if (m_ready)
        SaveColumnWidths();
    DialogControlOf::hideEvent(event);
}

// --- lists -------------------------------------------------------------------------------------

void ctlRepDefault::groupsClear()
{
    const QSignalBlocker block(cboGroups);
    cboGroups->clear();
    cboGroups->addItem(text(26008), 0);
    // Entry 0, with key 0, is the selection unless groupsAdd finds the command's group among those
    // that follow.
    m_groupIndex = 0;
}

void ctlRepDefault::groupsAdd(int32_t Key, const QString& Name)
{
    // The three standard groups are not searched by themselves.
    if (Key < 4)
        return;
    const QSignalBlocker block(cboGroups);
    cboGroups->addItem(Name, Key);
    // The index is taken from the combo box after adding, since skipped keys have no entry. Keys
    // 1, 2, 3, 7 and 9 with GroupID 9 give entries 0, 7 and 9, so the index is 2.
    if (Cmnd() && Key == Cmnd()->GroupID)
        m_groupIndex = static_cast<int16_t>(cboGroups->count() - 1);
}

void ctlRepDefault::namesClear()
{
    const QSignalBlocker block(cboNames);
    cboNames->clear();
    cboNames->addItem(text(26009), 0);
    m_nameIndex = 0;
}

void ctlRepDefault::namesAdd(int32_t Key, const QString& Name)
{
    // The built-in super-user name.
    if (Key < 2)
        return;
    const QSignalBlocker block(cboNames);
    cboNames->addItem(Name, Key);
    if (Cmnd() && Key == Cmnd()->NameID)
        m_nameIndex = static_cast<int16_t>(cboNames->count() - 1);
}

void ctlRepDefault::cboGroups_Click()
{
    const auto cmd = Cmnd();
    cmd->GroupText = cboGroups->currentText();
    cmd->GroupID = cboGroups->currentData().toInt();
    {
        auto xact = Root()->StartTransaction(false, QStringLiteral("RepDefault.FetchNames"));
        // The command still holds the earlier NameID during this call, so namesAdd can find that
        // name in the new group and keep it selected. If it is not there, entry 0 is chosen and
        // cboNames_Click sets NameID to 0.
        mNames->Enumerate(cmd->GroupID);
        xact->Done(false, false);
    }
    if (m_nameIndex >= 0 && m_nameIndex < cboNames->count()) {
        const QSignalBlocker block(cboNames);
        cboNames->setCurrentIndex(m_nameIndex);
        cboNames_Click();
    }
}

void ctlRepDefault::cboNames_Click()
{
    const auto cmd = Cmnd();
    cmd->NameText = cboNames->currentText();
    cmd->NameID = cboNames->currentData().toInt();
}

// --- grid and buttons --------------------------------------------------------------------------

void ctlRepDefault::fillGrid(bool search)
{
    if (search) {
        auto xact = Root()->StartTransaction(true, QStringLiteral("RepDefault.FetchData"));
        Cmnd()->FetchData();
        xact->Done(false, false);
    }
    m_model.refresh();
}

bool ctlRepDefault::pickRow()
{
    const QModelIndex current = grdReport->currentIndex();
    // SelectData counts rows from 1, and 0 stands for no current row.
    const int32_t row = current.isValid() ? current.row() + 1 : 0;
    auto xact = Root()->StartTransaction(false, QStringLiteral("RepDefault.SelectData"));
    const bool ok = Cmnd()->SelectData(row);
    xact->Done(false, false);
    return ok;
}

void ctlRepDefault::cmdFind_Click()
{
    Trapped([this] {
        // Enter in the grid picks the current row; anywhere else it starts a search. A pick that
        // fails leaves the dialog open.
        if (grdReport->hasFocus()) {
            if (pickRow())
                Events().RaiseDone(false);
        } else {
            fillGrid(true);
        }
    });
}

void ctlRepDefault::grdReport_DblClick(int row)
{
    Trapped([&] {
        if (row < 1)
            return;
        const bool ok = pickRow();
        // A successful pick sends false; a failed one sends true, the same value as Close. The row
        // parameter is only checked for validity, since pickRow uses the grid's current row.
        Events().RaiseDone(!ok);
    });
}

void ctlRepDefault::cmdPrint_Click()
{
    Trapped([this] {
        const auto cmd = Cmnd();
        // Dropping the target first keeps Execute from drawing on one left in the command by an
        // earlier use.
        cmd->Target = nullptr;
        cmd->Execute();
    });
}

void ctlRepDefault::cmdPreview_Click()
{
    Trapped([this] { frmPreview::Load()->Execute(Cmnd()); });
}

void ctlRepDefault::cmdClear_Click()
{
    Trapped([this] {
        const auto cmd = Cmnd();
        // The choices are zeroed before Prepare, and the pickers are then set from the period the
        // command holds afterwards. NameID must be zero before cboGroups_Click, or the old name
        // could be selected again.
        cmd->GroupID = 0;
        cmd->NameID = 0;
        cmd->IvalT0 = 0;
        cmd->IvalT1 = 0;
        cmd->Prepare();
        dtpFrom->setDateTime(common::toDateTime(cmd->IvalT0));
        dtpTo->setDateTime(common::toDateTime(cmd->IvalT1));
        txtSelect->clear();
        if (cboGroups->count() > 0) {
            cboGroups->setCurrentIndex(0);
            cboGroups_Click();
        }
        if (cboNames->count() > 0) {
            cboNames->setCurrentIndex(0);
            cboNames_Click();
        }
        // The grid and the table behind it both lose their rows, so nothing hidden can be picked.
        cmd->ClearResult();
        m_model.refresh();
    });
}

void ctlRepDefault::cmdClose_Click()
{
    Trapped([this] { Events().RaiseDone(true); });
}

// --- layout ------------------------------------------------------------------------------------

void ctlRepDefault::resizeEvent(QResizeEvent* event)
{
    DialogControlOf::resizeEvent(event);
    arrange();
}

void ctlRepDefault::arrange()
{
    const int minW = fraCommands->width();
    // This minimum leaves the grid at least as tall as the selection frame: with frames of 81 and
    // 33 pixels it is 195, of which 81 remain for the grid.
    const int minH = 2 * fraSelect->height() + fraCommands->height();
    if (width() < minW || height() < minH) {
        // The resize event brings the control back here with sufficient size, so nothing is placed
        // in this pass.
        resize(std::max(width(), minW), std::max(height(), minH));
        return;
    }
    // The order matters: the grid's height is taken from the new position of the buttons, and the
    // period and search box from the new width of the selection frame.
    fraCommands->move(fraCommands->x(), height() - fraCommands->height());
    fraSelect->resize(width(), fraSelect->height());
    // The search text and the period end as far from the right edge as the labels start from the
    // left: a box reaching the edge shows no right border next to the window's frame.
    const int margin = lblSelect->x();
    fraPeriod->move(fraSelect->width() - margin - fraPeriod->width(), fraPeriod->y());
    txtSelect->resize(fraSelect->width() - margin - txtSelect->x(), txtSelect->height());
    grdReport->setGeometry(0, fraSelect->height(), width(), fraCommands->y() - fraSelect->height());
}

int ctlRepDefault::ColumnsWidth() const
{
    int sum = 0;
    for (int c = 0; c < kColumns; ++c)
        sum += grdReport->columnWidth(c);
    return sum;
}

void ctlRepDefault::fitColumns()
{
    // The control opens wide enough for its columns, the text column included, as far as the
    // screen allows; the user's own size is the host's to restore.
    const int frame = 2 * grdReport->frameWidth() + grdReport->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int wanted = ColumnsWidth() + frame;
    // The limit is nine tenths of the available width, for example 1728 of 1920 pixels. With no
    // screen known there is no limit. The control is only ever widened here.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        wanted = std::min(wanted, screen->availableGeometry().width() * 9 / 10);
    if (width() < wanted)
        resize(wanted, height());
    // On a screen too narrow for that, the text column takes what the others leave.
    // The list spans the control (its own width follows at the next layout).
    const int room = width() - frame;
    if (ColumnsWidth() > room) {
        const int others = ColumnsWidth() - grdReport->columnWidth(4);
        const int least = static_cast<int>(std::lround(5 * QFontMetricsF(grdReport->font()).horizontalAdvance(QStringLiteral("gM"))));
        // With 700 pixels of room and 500 used by the other columns, a text column of 400 shrinks
        // to 200. It never goes below five "gM" widths, so on a very narrow screen the grid still
        // scrolls sideways.
        grdReport->setColumnWidth(4, std::max(least, room - others));
    }
}

} // namespace PelmoraRpt
