/*
 * Lets the user name a new group, or pick an existing one to rename or delete. OwnReady shows the
 * frames that the operation needs and fills the list from the collection's events. A click loads
 * the chosen group into the command, and OK, or a double click when deleting, has the host execute
 * it. The command is the shared state: its GroupID comes from the list and its name from the text
 * box.
 */
#include "dialogs/groups/ctlEditGroups.h"

namespace PelmoraDlg {

namespace {
// Design in twips: one width, each frame's height fixed; frames stack from the top.
constexpr double kWidth = 4500;
constexpr double kEditHeight = 840;
constexpr double kGroupsHeight = 2760;
constexpr double kCommandsHeight = 600;
} // namespace

// All three frames together are 840 + 2760 + 600 = 4200 twips high; OwnReady shrinks this to the
// frames it shows.
ctlEditGroups::ctlEditGroups() : DialogControlOf(kWidth, kEditHeight + kGroupsHeight + kCommandsHeight)
{
    fraEdit = Add<QFrame>(QStringLiteral("fraEdit"), 0, 0, kWidth, kEditHeight);
    lblName = Add<QLabel>(QStringLiteral("lblName"), 120, 120, 4260, 255, fraEdit);
    lblName->setText(QStringLiteral("21004"));
    txtName = Add<QLineEdit>(QStringLiteral("txtName"), 120, 400, 4260, 330, fraEdit);
    txtName->setText(QStringLiteral("--"));
    // The column's size: the database never refuses a name typed here for its length.
    txtName->setMaxLength(50);
    lblName->setBuddy(txtName);

    fraGroups = Add<QFrame>(QStringLiteral("fraGroups"), 0, kEditHeight, kWidth, kGroupsHeight);
    lblGroups = Add<QLabel>(QStringLiteral("lblGroups"), 120, 120, 4260, 255, fraGroups);
    lblGroups->setText(QStringLiteral("--"));
    lstGroups = Add<QListWidget>(QStringLiteral("lstGroups"), 120, 400, 4260, 2240, fraGroups);
    lblGroups->setBuddy(lstGroups);

    fraCommands = Add<QFrame>(QStringLiteral("fraCommands"), 0, kEditHeight + kGroupsHeight, kWidth, kCommandsHeight);
    cmdOK = Add<QPushButton>(QStringLiteral("cmdOK"), 1860, 120, 1200, 375, fraCommands);
    cmdOK->setText(QStringLiteral("201"));
    cmdOK->setDefault(true);
    cmdCancel = Add<QPushButton>(QStringLiteral("cmdCancel"), 3180, 120, 1200, 375, fraCommands);
    cmdCancel->setText(QStringLiteral("202"));
    cmdCancel->setShortcut(QKeySequence(Qt::Key_Escape));

    QObject::connect(cmdOK, &QPushButton::clicked, this, [this] { Trapped([this] { ok(); }); });
    QObject::connect(cmdCancel, &QPushButton::clicked, this, [this] { Trapped([this] { cancel(); }); });
    QObject::connect(lstGroups, &QListWidget::itemClicked, this, [this] { Trapped([this] { listClick(); }); });
    QObject::connect(lstGroups, &QListWidget::itemDoubleClicked, this,
                     [this] { Trapped([this] { listDoubleClick(); }); });
}

ctlEditGroups::~ctlEditGroups()
{
    // The collection is shared and may outlive the control, so its events must stop pointing here.
    if (mGroups)
        mGroups->events().disconnect(m_cookie);
}

bool ctlEditGroups::OwnReady()
{
    auto cmd = Cmnd();
    {
        auto xact = Root()->StartTransaction(false, QStringLiteral("ctlEditGroups.Prepare"));
        cmd->Prepare();
        xact->Done(false, false);
    }
    bool showEdit = false;
    bool showGroups = false;
    switch (cmd->Operation()) {
    case TravinLib::ecoInsert:
        lblGroups->setText(EnsureLibraryResources()->GetString(21001));
        showEdit = true;
        cmd->Reset();
        txtName->setText(cmd->GroupName());
        break;
    case TravinLib::ecoDelete:
        lblGroups->setText(EnsureLibraryResources()->GetString(21003));
        showGroups = true;
        fillList();
        break;
    case TravinLib::ecoUpdate:
        lblGroups->setText(EnsureLibraryResources()->GetString(21002));
        showEdit = true;
        showGroups = true;
        fillList();
        break;
    default:
        // Any other operation makes Ready answer False before the layout is touched.
        return false;
    }
    fraEdit->setVisible(showEdit);
    fraGroups->setVisible(showGroups);
    int top = 0;
    for (QFrame* f : {fraEdit, fraGroups, fraCommands}) {
        // isHidden tells what setVisible asked for. isVisible would still be false for every frame
        // while the dialog itself is not shown, and nothing would be stacked.
        if (f->isHidden())
            continue;
        f->move(f->x(), top);
        top += f->height();
    }
    // For an insert only the edit and command frames remain, 840 + 600 = 1440 twips in design
    // size. top is in pixels, taken from the frames after scaling. The call also tells the host to
    // refresh.
    setKeptSize(QSize(width(), top));
    return true;
}

void ctlEditGroups::fillList()
{
    auto xact = Root()->StartTransaction(false, QStringLiteral("ctlEditGroups.Init"));
    // The cookie belongs to the old collection, so it is given back before mGroups and m_cookie
    // are replaced.
    if (mGroups)
        mGroups->events().disconnect(m_cookie);
    mGroups = Root()->CreateGroups();
    m_cookie = mGroups->events().connect(this);
    m_pending.clear();
    // The collection answers through OnClear and OnAdd, which empty the list widget and fill
    // m_pending for the loop below.
    mGroups->Enumerate();
    // The collection learns a group's owner only after announcing it, so the right to edit is
    // asked once every group is known.
    for (const auto& [key, name] : m_pending) {
        // Keys up to 3 are left out without asking for the right; key 4 is listed if Granted
        // agrees.
        if (key <= 3 || !mGroups->Granted(3, key))
            continue;
        auto* item = new QListWidgetItem(name, lstGroups);
        // The row carries its group's key, which listClick reads back as GroupID.
        item->setData(Qt::UserRole, key);
    }
    m_pending.clear();
    xact->Done(false, false);
    txtName->setText(Cmnd()->GroupName());
}

void ctlEditGroups::OnClear()
{
    Trapped([this] {
        lstGroups->clear();
        m_pending.clear();
    });
}

void ctlEditGroups::OnAdd(int32_t Key, const QString& Name, int32_t OwnerKey)
{
    Trapped([&] { m_pending.emplace_back(Key, Name); });
}

void ctlEditGroups::listClick()
{
    QListWidgetItem* item = lstGroups->currentItem();
    if (!item)
        return;
    auto cmd = Cmnd();
    // GroupID comes first because FetchEdit loads the group it names. FetchEdit also brings the
    // owner that a later update writes back.
    cmd->GroupID = item->data(Qt::UserRole).toInt();
    auto xact = Root()->StartTransaction(false, QStringLiteral("EditGroups.FetchEdit"));
    cmd->FetchEdit();
    xact->Done(false, false);
    txtName->setText(item->text());
}

void ctlEditGroups::listDoubleClick()
{
    auto cmd = Cmnd();
    // A double click executes only a deletion; when renaming it does no more than the click before
    // it. That first click has already run listClick and set GroupID.
    if (cmd->Operation() != TravinLib::ecoDelete)
        return;
    Events().Execute(cmd->Command());
    Events().RaiseDone(false);
}

void ctlEditGroups::ok()
{
    auto cmd = Cmnd();
    // The typed name must be in the command before it is executed. If Execute throws, RaiseDone is
    // skipped and the trap passes the error to the host. Its answer is not read, so a normal
    // return counts as done.
    cmd->setGroupName(txtName->text());
    Events().Execute(cmd->Command());
    Events().RaiseDone(false);
}

void ctlEditGroups::cancel()
{
    Events().RaiseDone(true);
}

} // namespace PelmoraDlg
