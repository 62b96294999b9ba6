/*
 * Builds the activity editor's widgets, loads them from its command and hands that command to the
 * executor. OwnReady fetches the command, creates the collections and connects the sinks, then
 * enumerates inside one transaction; the collections answer through the sinks, which fill the tree
 * and type list. From then on widget handlers copy each change into m_cmd, so nothing is gathered
 * at OK. m_cmd is null before OwnReady and after release, which is why the handlers test it first.
 * The sinks and fillLists share m_currentGroup, the group node that receives the names being
 * enumerated.
 */
#include "dialogs/events/ctlEditEvents.h"

#include "common/olecolor.h"
#include "common/oledatetime.h"
#include "forms/dateformats.h"
#include "forms/msgbox.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <algorithm>
#include <tuple>

namespace PelmoraDlg {

namespace {
// A group's key and tag are the same text. A name's key is its group's key, a backslash and its
// own key, while its tag holds just its own, so IdOfKey is applied to tags.
constexpr int kKey = Qt::UserRole;     // a node's key
constexpr int kTag = Qt::UserRole + 1; // a node's tag
const QString kSeparator = QStringLiteral("\\");
// Screen pixels the swatch stands out around the type list.
constexpr int kSwatchMargin = 3;
} // namespace

// The collections' events, each to the control's own handling.
struct ctlEditEvents::GroupSink : PelmoraData::GroupsEvents {
    ctlEditEvents* c;
    explicit GroupSink(ctlEditEvents* control) : c(control) {}
    void OnClear() override
    {
        // Clearing the tree deletes its items, so the map and both node pointers have to be
        // dropped with it or they would dangle.
        c->tvwNames->clear();
        c->m_nodes.clear();
        c->m_currentGroup = nullptr;
        c->m_nodeN0 = nullptr;
    }
    void OnAdd(int32_t Key, const QString& Name, int32_t OwnerKey) override
    {
        // The groups of the standard rows are no working groups.
        if (OwnerKey == 1)
            return;
        QTreeWidgetItem* node = c->addGroupNode(Key, Name);
        // m_group must be set before the groups are enumerated; when no group matches, fillLists
        // falls back to the first one.
        if (Key == c->m_group)
            c->m_currentGroup = node;
    }
};

// Fills the type list and m_colors in step, so that one index serves both.
struct ctlEditEvents::TypeSink : PelmoraData::TypesEvents {
    ctlEditEvents* c;
    explicit TypeSink(ctlEditEvents* control) : c(control) {}
    void OnClear() override
    {
        // Without the block, emptying the list would run typeSelected through currentIndexChanged.
        const QSignalBlocker block(c->cboTypes);
        c->cboTypes->clear();
        c->m_colors.clear();
    }
    void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t OwnerKey) override
    {
        (void)OwnerKey;
        {
            // Adding never selects: the first entry would otherwise become current by itself.
            const QSignalBlocker block(c->cboTypes);
            // For an empty list this is -1, and restoring it after addItem leaves the list without
            // a selection.
            const int current = c->cboTypes->currentIndex();
            c->cboTypes->addItem(Name, Key);
            c->cboTypes->setCurrentIndex(current);
        }
        // The colour goes in before typeSelected runs, because that looks it up at the new entry's
        // index.
        c->m_colors.push_back(Color);
        if (Key == c->m_type) {
            {
                const QSignalBlocker block(c->cboTypes);
                c->cboTypes->setCurrentIndex(c->cboTypes->count() - 1);
            }
            // Tells fillLists that the command's own type was found, so it does not fall back to
            // the first entry.
            c->m_typeChosen = true;
            c->typeSelected();
        }
    }
};

// Works on m_currentGroup alone, so whoever enumerates names has to point it at the right group
// first.
struct ctlEditEvents::NameSink : PelmoraData::NamesEvents {
    ctlEditEvents* c;
    explicit NameSink(ctlEditEvents* control) : c(control) {}
    void OnClear() override
    {
        QTreeWidgetItem* group = c->m_currentGroup;
        if (!group)
            return;
        // Names under other groups stay. takeChild hands the item over to the caller, so it is
        // deleted here, after its key has left the map.
        while (group->childCount() > 0) {
            QTreeWidgetItem* node = group->takeChild(0);
            c->m_nodes.remove(node->data(0, kKey).toString());
            delete node;
        }
    }
    void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t UserSession, int32_t OwnerKey) override
    {
        (void)Color, (void)UserSession, (void)OwnerKey;
        QTreeWidgetItem* group = c->m_currentGroup;
        if (!group)
            return;
        // The group's key is part of the name's key, so a name that belongs to two groups gets two
        // nodes, and adding it twice to one group reuses the node.
        const QString key = group->data(0, kKey).toString() + kSeparator + KeyText(Key);
        QTreeWidgetItem* node = c->m_nodes.value(key);
        if (!node) {
            node = new QTreeWidgetItem(group, QStringList{Name});
            node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            node->setData(0, kKey, key);
            c->m_nodes.insert(key, node);
        }
        node->setData(0, kTag, KeyText(Key));
        node->setCheckState(0, c->m_cmd->IsSelected(Key) ? Qt::Checked : Qt::Unchecked);
        // The name can appear under several groups; the node wanted for the initial selection is
        // the one under the activity's own group.
        if (Key == c->m_name && IdOfKey(group->data(0, kTag).toString()) == c->m_group)
            c->m_nodeN0 = node;
    }
};

ctlEditEvents::ctlEditEvents()
    : DialogControlOf(6165, 5700),
      m_groupSink(std::make_unique<GroupSink>(this)),
      m_typeSink(std::make_unique<TypeSink>(this)),
      m_nameSink(std::make_unique<NameSink>(this))
{
    lblPrompt = Add<QLabel>(QStringLiteral("lblPrompt"), 120, 120, 1500, 255);
    lblPrompt->setText(QStringLiteral("25001"));
    lblText = Add<QLabel>(QStringLiteral("lblText"), 120, 480, 1500, 255);
    lblText->setText(QStringLiteral("25005"));
    txtText = Add<QPlainTextEdit>(QStringLiteral("txtText"), 1590, 120, 4455, 555);
    txtText->setToolTip(QStringLiteral("25065"));
    txtText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtText->setTabChangesFocus(true);
    txtText->installEventFilter(this);
    lblText->setBuddy(txtText);

    lblStart = Add<QLabel>(QStringLiteral("lblStart"), 1590, 720, 2175, 255);
    lblStart->setText(QStringLiteral("25002"));
    lblStop = Add<QLabel>(QStringLiteral("lblStop"), 3840, 720, 2175, 255);
    lblStop->setText(QStringLiteral("25003"));
    dtpStart = Add<QDateTimeEdit>(QStringLiteral("dtpStart"), 1590, 960, 2175, 315);
    dtpStart->setToolTip(QStringLiteral("25062"));
    dtpStop = Add<QDateTimeEdit>(QStringLiteral("dtpStop"), 3840, 960, 2175, 315);
    dtpStop->setToolTip(QStringLiteral("25063"));
    for (QDateTimeEdit* picker : {dtpStart, dtpStop}) {
        picker->setDisplayFormat(forms::ShortDateTimeFormat());
        picker->setCalendarPopup(true);
        TypeByField(picker);
    }
    lblStart->setBuddy(dtpStart);
    lblStop->setBuddy(dtpStop);

    lblType = Add<QLabel>(QStringLiteral("lblType"), 120, 1440, 1500, 375);
    lblType->setText(QStringLiteral("25004"));
    lblType->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The swatch is made first so the type list stands in front of it.
    shpTypes = Add<QFrame>(QStringLiteral("shpTypes"), 1590, 1440, 4455, 360);
    shpTypes->setAutoFillBackground(true);
    cboTypes = Add<QComboBox>(QStringLiteral("cboTypes"), 1590, 1440, 4455, 315);
    cboTypes->setToolTip(QStringLiteral("25064"));
    lblType->setBuddy(cboTypes);

    lblMembers = Add<QLabel>(QStringLiteral("lblMembers"), 120, 1920, 1500, 255);
    lblMembers->setText(QStringLiteral("25006"));
    tvwNames = Add<QTreeWidget>(QStringLiteral("tvwNames"), 1590, 1920, 4455, 1170);
    tvwNames->setHeaderHidden(true);
    tvwNames->setColumnCount(1);
    lblMembers->setBuddy(tvwNames);

    fraCommands = Add<QFrame>(QStringLiteral("fraCommands"), 1560, 4920, 4455, 795);
    cmdOK = Add<QPushButton>(QStringLiteral("cmdOK"), 0, 360, 1095, 315, fraCommands);
    cmdOK->setText(QStringLiteral("201"));
    cmdOK->setDefault(true);
    cmdCancel = Add<QPushButton>(QStringLiteral("cmdCancel"), 1200, 360, 1095, 315, fraCommands);
    cmdCancel->setText(QStringLiteral("202"));
    cmdCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    cmdRemove = Add<QPushButton>(QStringLiteral("cmdRemove"), 3000, 360, 1095, 315, fraCommands);
    cmdRemove->setText(QStringLiteral("25009"));
    chkRecurrences = Add<QCheckBox>(QStringLiteral("chkRecurrences"), 0, 0, 4050, 255, fraCommands);
    chkRecurrences->setText(QStringLiteral("25007"));

    fraRecur = Add<QFrame>(QStringLiteral("fraRecur"), 0, 3240, 6015, 1575);
    for (int i = 0; i < 5; ++i) {
        optRecur[static_cast<size_t>(i)] =
            Add<QRadioButton>(QStringLiteral("optRecur"), 120, 120 + 270 * i, 1650, 255, fraRecur, i);
        // The captions use ids 25010, 25020 up to 25050. optionClicked starts from the same base
        // and takes the next four ids for the labels beside the boxes.
        optRecur[static_cast<size_t>(i)]->setText(QString::number(25010 + 10 * i));
    }
    fraRecurStd = Add<QFrame>(QStringLiteral("fraRecurStd"), 2280, 0, 3735, 1215, fraRecur);
    lblRecurIval1 = Add<QLabel>(QStringLiteral("lblRecurIval1"), 120, 120, 1050, 255, fraRecurStd);
    // Each box spans the design's text box and up-down.
    txtRecurIval = Add<QSpinBox>(QStringLiteral("txtRecurIval"), 1320, 120, 840, 285, fraRecurStd);
    lblRecurIval2 = Add<QLabel>(QStringLiteral("lblRecurIval2"), 2160, 120, 150, 285, fraRecurStd);
    lblRecurCnt1 = Add<QLabel>(QStringLiteral("lblRecurCnt1"), 120, 600, 1050, 255, fraRecurStd);
    txtRecurCnt = Add<QSpinBox>(QStringLiteral("txtRecurCnt"), 1320, 600, 840, 285, fraRecurStd);
    lblRecurCnt2 = Add<QLabel>(QStringLiteral("lblRecurCnt2"), 2160, 600, 150, 285, fraRecurStd);
    // The spin boxes take digits only, and a box left empty takes its value back. The rule's
    // interval shows as its number; only a change to every period empties the box.
    txtRecurIval->setRange(1, 999);
    // The interval box runs one above the rule's interval: its range 1 to 999 stands for 0 to 998.
    // The count is stored as shown.
    txtRecurCnt->setRange(1, 9999);
    for (QSpinBox* box : {txtRecurIval, txtRecurCnt})
        box->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lblRecurIval1->setBuddy(txtRecurIval);
    lblRecurCnt1->setBuddy(txtRecurCnt);
    fraRecur->hide();

    // The tab order of the design.
    QWidget* order[] = {txtText, dtpStart, dtpStop, cboTypes, tvwNames, cmdOK, cmdCancel, cmdRemove, chkRecurrences,
                        optRecur[0], optRecur[1], optRecur[2], optRecur[3], optRecur[4], txtRecurIval, txtRecurCnt};
    // setTabOrder links one pair at a time, so the chain is built from neighbours in the array.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    QObject::connect(txtText, &QPlainTextEdit::textChanged, this, [this] { Trapped([this] { textChanged(); }); });
    QObject::connect(dtpStart, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& v) {
        Trapped([&] {
            if (m_cmd)
                m_cmd->T0 = common::fromDateTime(v);
        });
    });
    QObject::connect(dtpStop, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& v) {
        Trapped([&] {
            if (m_cmd)
                m_cmd->T1 = common::fromDateTime(v);
        });
    });
    QObject::connect(cboTypes, &QComboBox::currentIndexChanged, this, [this] { Trapped([this] { typeSelected(); }); });
    // itemChanged also fires for check marks set by code, so code that sets them blocks the tree's
    // signals first.
    QObject::connect(tvwNames, &QTreeWidget::itemChanged, this,
                     [this](QTreeWidgetItem* node) { Trapped([&] { nodeChecked(node); }); });
    // clicked comes from the user alone; setChecked does not emit it, so OwnReady calls
    // ShowRecurring itself.
    QObject::connect(chkRecurrences, &QCheckBox::clicked, this,
                     [this](bool checked) { Trapped([&] { ShowRecurring(checked); }); });
    for (int i = 0; i < 5; ++i)
        QObject::connect(optRecur[static_cast<size_t>(i)], &QRadioButton::clicked, this,
                         [this, i] { Trapped([&] { optionClicked(i); }); });
    // A spin box shows its special text in place of its minimum. Once the user changes the value,
    // stepping down to 1 therefore shows a blank box and stores interval 0; while optionClicked
    // loads a rule, m_showingRule keeps the 1 visible.
    QObject::connect(txtRecurIval, &QSpinBox::valueChanged, this, [this](int value) {
        Trapped([&] {
            if (!m_showingRule)
                txtRecurIval->setSpecialValueText(QStringLiteral(" "));
            if (m_cmd && m_cmd->Recurring())
                m_cmd->Recurring()->setInterval(value - 1);
        });
    });
    QObject::connect(txtRecurCnt, &QSpinBox::valueChanged, this, [this](int value) {
        Trapped([&] {
            if (m_cmd && m_cmd->Recurring())
                m_cmd->Recurring()->setCount(value);
        });
    });
    QObject::connect(cmdOK, &QPushButton::clicked, this, [this] { Trapped([this] { ok(); }); });
    QObject::connect(cmdRemove, &QPushButton::clicked, this, [this] { Trapped([this] { remove(); }); });
    QObject::connect(cmdCancel, &QPushButton::clicked, this, [this] { Trapped([this] { cancel(); }); });
}

ctlEditEvents::~ctlEditEvents()
{
    // The collections were given raw sink pointers, so the connections have to end before the
    // sinks are destroyed with this object.
    disconnectAll();
}

// Needs the collections the cookies came from, so it runs before those pointers are replaced in
// OwnReady or reset in release. Collections that are null are skipped.
void ctlEditEvents::disconnectAll()
{
    if (mGroups)
        mGroups->events().disconnect(m_groupCookie);
    if (mTypes)
        mTypes->events().disconnect(m_typeCookie);
    if (mNames)
        mNames->events().disconnect(m_nameCookie);
}

// Loads the dialog from the command. The order matters: sinks are connected before anything is
// enumerated, and the question about the occurrence comes before Prepare, which then sees the
// final EventInstance. Returns true for insert and update, false for any other operation.
bool ctlEditEvents::OwnReady()
{
    m_cmd = Cmnd();
    auto res = EnsureLibraryResources();
    // 1. The collections.
    disconnectAll();
    mGroups = Root()->CreateGroups();
    mNames = Root()->CreateNames();
    mTypes = Root()->CreateTypes();
    mEvents = Root()->CreateEvents();
    m_groupCookie = mGroups->events().connect(m_groupSink.get());
    m_typeCookie = mTypes->events().connect(m_typeSink.get());
    m_nameCookie = mNames->events().connect(m_nameSink.get());

    // 2. One occurrence: the series, or this occurrence alone?
    if (m_cmd->EventInstance != 0) {
        if (forms::MsgBox(res->GetString(25102), forms::vbYesNo | forms::vbQuestion, res->GetString(25000), this) ==
            forms::vbYes)
            m_cmd->EventInstance = 0;
    }
    // 3-7. Load in one read-only unit of work.
    {
        auto xact = Root()->StartTransaction(false, QStringLiteral("ctlEditEvents.Init"));
        m_cmd->Prepare();
        // Taken after Prepare and before fillLists, because the sinks compare each added key with
        // these three to find the current group, name and type.
        m_group = m_cmd->GroupID;
        m_name = m_cmd->N0;
        m_type = m_cmd->TypeID;
        fillLists();
        xact->Done(false, false);
    }
    placeSwatch();
    // Has to follow fillLists, since the row height is measured on the first group in the tree.
    fitNamesList();
    // 8. The fields.
    {
        // The handlers would otherwise write the converted dates and the cut text straight back
        // into the command. Text beyond kMaxText thus stays in the command until the field is
        // edited or loses focus.
        const QSignalBlocker b1(dtpStart), b2(dtpStop), b3(txtText);
        dtpStart->setDateTime(common::toDateTime(m_cmd->T0));
        dtpStop->setDateTime(common::toDateTime(m_cmd->T1));
        txtText->setPlainText(m_cmd->Text.left(kMaxText));
    }
    // 9. The repetition part: setting the check box runs its click.
    const bool single = m_cmd->EventInstance == 0 && m_cmd->Origin() == 0;
    // Repetition can be edited only for an activity as a whole; for a single occurrence the box is
    // cleared and locked.
    if (!single) {
        chkRecurrences->setChecked(false);
        chkRecurrences->setEnabled(false);
    } else if (!m_cmd->Recurring()) {
        chkRecurrences->setChecked(false);
    } else {
        // Modes count from 1 and options from 0, so mode 3 selects option 2. For a mode outside 1
        // to 5 no option is selected here and the command keeps its rule.
        const int mode = m_cmd->Recurring()->Mode();
        if (mode >= 1 && mode <= 5)
            selectOption(mode - 1);
        chkRecurrences->setChecked(true);
    }
    // Runs for all three cases above. With the box unchecked it also sets the command's rule to
    // null.
    ShowRecurring(chkRecurrences->isChecked());
    // 10. Names of a shared activity, only where the user may share and for the whole activity.
    tvwNames->setEnabled(m_cmd->MayCreateShared() && single);
    // 11.
    if (m_nodeN0)
        tvwNames->setCurrentItem(m_nodeN0);
    // 12.
    switch (m_cmd->Operation()) {
    case TravinLib::ecoInsert:
        lblPrompt->setText(res->GetString(25001));
        cmdRemove->setEnabled(false);
        return true;
    case TravinLib::ecoUpdate:
        lblPrompt->setText(res->GetString(25000));
        cmdRemove->setEnabled(true);
        return true;
    default:
        return false;
    }
}

QTreeWidgetItem* ctlEditEvents::addGroupNode(int32_t key, const QString& name)
{
    auto* node = new QTreeWidgetItem(tvwNames, QStringList{name});
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    node->setCheckState(0, Qt::Unchecked);
    node->setData(0, kKey, KeyText(key));
    node->setData(0, kTag, KeyText(key));
    m_nodes.insert(KeyText(key), node);
    return node;
}

// Loads groups, then the types of the current group, then the names of every group. The tree's
// signals are blocked throughout, so setting check marks does not reach nodeChecked and change the
// selection in the command.
void ctlEditEvents::fillLists()
{
    const QSignalBlocker block(tvwNames);
    // Groups.
    m_currentGroup = nullptr;
    mGroups->Enumerate();
    // If the command's group is not in the tree, the first group takes its place, and m_group
    // follows so that the types below are loaded for the same group.
    if (!m_currentGroup && tvwNames->topLevelItemCount() > 0) {
        m_currentGroup = tvwNames->topLevelItem(0);
        m_group = IdOfKey(m_currentGroup->data(0, kTag).toString());
    }
    QTreeWidgetItem* kept = m_currentGroup;
    // Types of the group.
    m_typeChosen = false;
    mTypes->Enumerate(m_group);
    // The command's type is not in this group, so the first entry is taken. typeSelected then
    // writes that entry's key to the command's TypeID, without any action by the user.
    if (!m_typeChosen && cboTypes->count() > 0) {
        {
            const QSignalBlocker b(cboTypes);
            cboTypes->setCurrentIndex(0);
        }
        typeSelected();
    }
    // Names under every group.
    for (int i = 0; i < tvwNames->topLevelItemCount(); ++i) {
        // NameSink adds to m_currentGroup, so it is moved along with the loop and put back to the
        // working group afterwards.
        m_currentGroup = tvwNames->topLevelItem(i);
        mNames->Enumerate(IdOfKey(m_currentGroup->data(0, kTag).toString()));
        m_currentGroup->setExpanded(false);
    }
    m_currentGroup = kept;
    if (m_currentGroup)
        m_currentGroup->setExpanded(true);
}

// Paints the swatch in the type's colour, or the dialog's background for kNoColor, and stores the
// type's key in the command. An index of -1, meaning no selection, changes nothing.
void ctlEditEvents::typeSelected()
{
    const int i = cboTypes->currentIndex();
    if (i < 0 || !m_cmd)
        return;
    const int32_t color = static_cast<size_t>(i) < m_colors.size() ? m_colors[static_cast<size_t>(i)] : common::kNoColor;
    QPalette p = shpTypes->palette();
    p.setColor(QPalette::Window, color == common::kNoColor ? palette().color(QPalette::Window) : common::toQColor(color));
    shpTypes->setPalette(p);
    m_cmd->TypeID = cboTypes->itemData(i).toInt();
}

void ctlEditEvents::placeSwatch()
{
    // Left and width as designed (already scaled); top and height from the list as it now is.
    shpTypes->setGeometry(shpTypes->x(), cboTypes->y() - kSwatchMargin, shpTypes->width(),
                          cboTypes->height() + 2 * kSwatchMargin);
    // Puts the swatch behind its siblings, so only the margin shows around the list. With a list
    // at y 100 and 24 high, the swatch starts at 97 and is 30 high.
    shpTypes->lower();
}

// Example: with rows of 18, a frame total of 2 and a height of 80, four whole rows fit. The list
// becomes 92 high for five rows if that ends at least 2 pixels above fraRecur, else 74 for four.
// At least one row is kept, and an empty tree is left alone.
void ctlEditEvents::fitNamesList()
{
    // The list shows whole rows: its height in the design cuts the last row in half in this
    // font. It grows by the part of a row that still fits above the repetition part, else it
    // gives that part up.
    const int row = tvwNames->topLevelItemCount() > 0 ? tvwNames->sizeHintForRow(0) : 0;
    if (row <= 0)
        return;
    const int frame = 2 * tvwNames->frameWidth();
    const int rows = std::max(1, (tvwNames->height() - frame) / row);
    const int limit = fraRecur->y() - 2;
    const int more = frame + (rows + 1) * row;
    tvwNames->resize(tvwNames->width(), tvwNames->y() + more <= limit ? more : frame + rows * row);
}

// Passes a click on to the command: a name's mark selects that name, a group's mark sets all names
// under it. The block keeps the marks set here and in alignCheckMarks from calling this method
// again.
void ctlEditEvents::nodeChecked(QTreeWidgetItem* node)
{
    if (!node || !m_cmd)
        return;
    const QSignalBlocker block(tvwNames);
    const bool checked = node->checkState(0) == Qt::Checked;
    if (node->parent()) {
        m_cmd->SelectName(IdOfKey(node->data(0, kTag).toString()), checked);
    } else {
        m_currentGroup = node;
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem* name = node->child(i);
            name->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
            m_cmd->SelectName(IdOfKey(name->data(0, kTag).toString()), checked);
        }
    }
    alignCheckMarks();
}

// Redraws all marks from the command's selection, so a name listed under several groups shows the
// same mark everywhere. A group is checked when all its names are selected, and an empty group is
// not. The caller must hold a command and have blocked the tree's signals.
void ctlEditEvents::alignCheckMarks()
{
    for (int g = 0; g < tvwNames->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tvwNames->topLevelItem(g);
        bool all = group->childCount() > 0;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* name = group->child(i);
            const bool selected = m_cmd->IsSelected(IdOfKey(name->data(0, kTag).toString()));
            name->setCheckState(0, selected ? Qt::Checked : Qt::Unchecked);
            all = all && selected;
        }
        group->setCheckState(0, all ? Qt::Checked : Qt::Unchecked);
    }
}

// Showing the part without a rule creates one through option 1, which is mode 2. Hiding it sets
// the command's rule to null, so checking the box again starts with a new rule. The buttons move
// below or into the place of fraRecur, and the kept height ends at their lower edge.
void ctlEditEvents::ShowRecurring(bool DoShow)
{
    fraRecur->setVisible(DoShow);
    if (DoShow) {
        fraCommands->move(fraCommands->x(), fraRecur->y() + fraRecur->height());
        if (m_cmd && !m_cmd->Recurring())
            selectOption(1);
    } else {
        fraCommands->move(fraCommands->x(), fraRecur->y());
        if (m_cmd)
            m_cmd->setRecurring(nullptr);
    }
    setKeptSize(QSize(keptSize().width(), fraCommands->y() + fraCommands->height()));
}

// setChecked does not emit clicked, so the option's handling is called directly.
void ctlEditEvents::selectOption(int index)
{
    {
        const QSignalBlocker block(optRecur[static_cast<size_t>(index)]);
        optRecur[static_cast<size_t>(index)]->setChecked(true);
    }
    optionClicked(index);
}

// Switches labels, layout and rule to one repetition mode. Index 2, for example, uses base 25030,
// labels 25031 to 25034 and mode 3.
void ctlEditEvents::optionClicked(int index)
{
    if (!m_cmd)
        return;
    auto res = EnsureLibraryResources();
    const int32_t base = 25010 + 10 * index;
    lblRecurIval1->setText(res->GetString(base + 1));
    lblRecurIval2->setText(res->GetString(base + 2));
    lblRecurCnt1->setText(res->GetString(base + 3));
    lblRecurCnt2->setText(res->GetString(base + 4));
    // The texts decide the line: the boxes stand after the wider leading text, and each trailing
    // text after its box, as wide as its text and as high as the box.
    const int lead = std::max({lblRecurIval1->width(), lblRecurIval1->sizeHint().width(), lblRecurCnt1->sizeHint().width()});
    // The first label's present width counted towards lead, so the boxes can move right for longer
    // texts but do not move back when a shorter one follows.
    for (auto [first, box, second] : {std::tuple<QLabel*, QSpinBox*, QLabel*>{lblRecurIval1, txtRecurIval, lblRecurIval2},
                                      {lblRecurCnt1, txtRecurCnt, lblRecurCnt2}}) {
        first->resize(lead, first->height());
        box->move(first->x() + lead, box->y());
        second->setGeometry(box->x() + box->width(), box->y(), second->sizeHint().width(), box->height());
    }
    const int32_t mode = index + 1;
    auto rule = m_cmd->Recurring();
    // Choosing the mode already in use keeps the rule with its interval and count; another mode
    // replaces it with a newly created rule.
    if (!rule || rule->Mode() != mode) {
        rule = Root()->CreateRecurring(mode);
        m_cmd->setRecurring(rule);
    }
    {
        // setValue triggers the valueChanged handlers, which write to the command's rule, so the
        // new rule must already be in the command. The flag stops the interval handler from
        // blanking the box, and clearing the special text lets interval 0 show as 1. The rollback
        // resets the flag even if something throws.
        const QScopedValueRollback<bool> showing(m_showingRule, true);
        txtRecurIval->setSpecialValueText(QString());
        txtRecurCnt->setValue(rule->Count());
        txtRecurIval->setValue(rule->Interval() + 1);
    }
    fraRecurStd->show();
}

void ctlEditEvents::textChanged()
{
    QString text = txtText->toPlainText();
    if (text.size() > kMaxText) {
        // The column's size: longer text is cut where it was typed or pasted.
        text.truncate(kMaxText);
        // setPlainText would otherwise emit textChanged and enter this method again. It also puts
        // the cursor at the start, hence the move to the end.
        const QSignalBlocker block(txtText);
        txtText->setPlainText(text);
        txtText->moveCursor(QTextCursor::End);
    }
    if (m_cmd)
        m_cmd->Text = text;
}

bool ctlEditEvents::eventFilter(QObject* watched, QEvent* event)
{
    // Stores the text once more when the field loses focus; the event itself still goes on to the
    // base class.
    if (watched == txtText && event->type() == QEvent::FocusOut)
        Trapped([this] { textChanged(); });
    return DialogControlOf::eventFilter(watched, event);
}

// Runs the command first. If that throws, release is not reached and the dialog keeps its command
// for another try. On success everything is let go before the host is told the dialog is done.
void ctlEditEvents::ok()
{
    if (!m_cmd)
        return;
    Events().Execute(m_cmd->Command());
    release();
    Events().RaiseDone(false);
}

void ctlEditEvents::remove()
{
    if (!m_cmd)
        return;
    // A delete that fails leaves the command as it was, so a later OK does not delete.
    const int32_t previous = m_cmd->Operation();
    m_cmd->setOperation(TravinLib::ecoDelete);
    try {
        ok();
    } catch (...) {
        // An exception raised after release finds no command left here, so there is nothing to
        // restore.
        if (m_cmd)
            m_cmd->setOperation(previous);
        throw;
    }
}

// Ends the dialog without running the command; the edits already written into it are not executed.
void ctlEditEvents::cancel()
{
    release();
    Events().RaiseDone(true);
}

void ctlEditEvents::release()
{
    // Must come first, as it needs the collections that are reset next. With m_cmd gone, late
    // widget signals find no command and change nothing.
    disconnectAll();
    mEvents.reset();
    mNames.reset();
    mGroups.reset();
    mTypes.reset();
    m_cmd.reset();
    setCommand(nullptr);
}

} // namespace PelmoraDlg
