/*
 * Lets a user whose login is not yet known pick or type a name, then logs in under it and sets up
 * a first group if there is none. Execute fills the combo box in one unit of work, closes that,
 * shows the window and, after OK, has StoreName do the writing in a second one. The lists arrive
 * through events: the sinks bound to mNames and mGroups fill cboNames and m_defaultGroup while
 * Enumerate runs, so binding must come before enumerating. m_cancel carries the answer and starts
 * as true, so that leaving by any way other than a completed OK counts as a cancel.
 */
#include "shell/startup/frmCreate.h"

#include "connection/transaction.h"
#include "data/Root.h"
#include "data/Types.h"
#include "platform/com/comerror.h"
#include "forms/captions.h"
#include "forms/modal.h"
#include "forms/screenmetrics.h"
#include "shell/mainwindow/mainwindowsettings.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startupwindows.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace PelmoraShell {

namespace {

// The design: name, twips rectangle, string number (0: none), tab index.
const DesignControl kDesign[] = {
    {"lblPrompt", 120, 120, 5160, 900, 1801, 0},
    {"lblGroup", 120, 1155, 1140, 255, 1802, 1},
    {"cboNames", 1320, 1110, 3960, 315, 0, 2},
    {"cmdOK", 2760, 1680, 1215, 375, 201, 3},
    {"cmdCancel", 4065, 1680, 1215, 375, 202, 4},
};
constexpr int kWidth = 5400;  // inner area, twips
constexpr int kHeight = 2175;

// The longest name the edit field takes: the column's width.
constexpr int kMaxNameLength = 255;

// Raises instead of returning null, so Execute's handlers can show the error. The returned shared
// pointer keeps the Root alive while the caller uses it.
std::shared_ptr<PelmoraData::Root> requireRoot()
{
    std::shared_ptr<PelmoraData::Root> root = State().Root;
    if (!root)
        throw com::ComError(com::vbeObjectNotSet, kAppTitle, com::vbErrorText(com::vbeObjectNotSet));
    return root;
}

} // namespace

frmCreate::frmCreate(QWidget* parent) : QDialog(parent)
{
    // The object names here and below repeat the names in kDesign, which goes to PlaceDesign; keep
    // the two in step.
    setObjectName(QStringLiteral("frmCreate"));
    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    lblPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblGroup = new QLabel(this);
    lblGroup->setObjectName(QStringLiteral("lblGroup"));
    cboNames = new QComboBox(this);
    cboNames->setObjectName(QStringLiteral("cboNames"));
    cboNames->setEditable(true);
    // Without this, pressing Enter would add the typed text to the list as an item that carries no
    // key.
    cboNames->setInsertPolicy(QComboBox::NoInsert);
    cboNames->lineEdit()->setMaxLength(kMaxNameLength);
    lblGroup->setBuddy(cboNames);
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    PlaceDesign(this, kDesign, kWidth, kHeight, 1900);

    connect(cmdOK, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            m_cancel = false;
            accept();
        });
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            m_cancel = true;
            reject();
        });
    });
    // Both signals are needed: the first follows typing, the second a change of the selected item.
    connect(cboNames, &QComboBox::editTextChanged, this, [this] { updateActions(); });
    connect(cboNames, &QComboBox::currentIndexChanged, this, [this] { updateActions(); });
    updateActions();
}

frmCreate::~frmCreate()
{
    // The sinks are members of this form, so they must be disconnected before they are destroyed.
    // Execute has normally done so already; a second release finds null pointers and does nothing.
    release();
}

void frmCreate::NamesSink::OnClear()
{
    form->cboNames->clear();
}

void frmCreate::NamesSink::OnAdd(int32_t Key, const QString& Name, int32_t, int32_t, int32_t)
{
    // The key travels as item data, from which ChosenNameID and the filter in Execute read it
    // back.
    form->cboNames->addItem(Name, Key);
}

// Each new enumeration starts the search for a default group afresh. If keys 1, 2, 3, 7 and 9 then
// arrive in that order, OnAdd settles on 7.
void frmCreate::GroupsSink::OnClear()
{
    form->m_defaultGroup = 0;
}

void frmCreate::GroupsSink::OnAdd(int32_t Key, const QString&, int32_t)
{
    // Groups 1 to 3 are the standard role groups; the first group of the user's own wins.
    if (form->m_defaultGroup == 0 && Key > 3)
        form->m_defaultGroup = Key;
}

void frmCreate::bindNames(std::shared_ptr<PelmoraData::Names> names)
{
    // The old object is disconnected before it is let go, since others may still hold it and its
    // events would keep reaching this form. Passing null only unbinds.
    if (mNames)
        mNames->events().disconnect(&m_namesSink);
    mNames = std::move(names);
    if (mNames)
        mNames->events().connect(&m_namesSink);
}

void frmCreate::bindGroups(std::shared_ptr<PelmoraData::Groups> groups)
{
    if (mGroups)
        mGroups->events().disconnect(&m_groupsSink);
    mGroups = std::move(groups);
    if (mGroups)
        mGroups->events().connect(&m_groupsSink);
}

void frmCreate::release()
{
    bindNames(nullptr);
    bindGroups(nullptr);
    mTypes.reset();
}

int32_t frmCreate::ChosenNameID() const
{
    const int index = cboNames->currentIndex();
    // Editing the text leaves the current index where it was. After picking "Front desk" and
    // typing on to "Front desk 2", the index still points to the first; comparing the texts gives
    // 0, so the entry counts as a new name.
    if (index < 0 || cboNames->itemText(index) != cboNames->currentText())
        return 0;
    return cboNames->itemData(index).toInt();
}

void frmCreate::updateActions()
{
    // No nameless name: OK needs a listed name or a text that is not blank.
    cmdOK->setEnabled(ChosenNameID() > 0 || !cboNames->currentText().trimmed().isEmpty());
}

bool frmCreate::Execute(int32_t Tag)
{
    m_cancel = true;
    m_tag = Tag;
    try {
        std::shared_ptr<PelmoraData::Root> root = requireRoot();
        // Appends to the present title, so a second Execute on the same window would add the user
        // a second time.
        setWindowTitle(windowTitle() + QLatin1Char('(') + root->User() + QLatin1Char(')'));

        Velkor::TransactionPtr xact = root->StartTransaction(false, QStringLiteral("frmCreate.Execute"));
        bindNames(root->CreateNames());
        mNames->Enumerate(0);
        // The list keeps only names that still exist, have no login, and are not the super user.
        for (int i = 0; i < cboNames->count();) {
            // The index moves on only when the item stays; after a removal the next item has slid
            // into position i.
            const int32_t id = cboNames->itemData(i).toInt();
            QString name, userName;
            int32_t color = 0, session = 0, owner = 0;
            // Query returning 0 means the name is gone, and a non-empty userName that a login is
            // already attached.
            const bool keep = id > 1 && mNames->Query(id, name, color, session, userName, owner) != 0 &&
                              userName.isEmpty();
            if (keep)
                ++i;
            else
                cboNames->removeItem(i);
        }
        // Ended before the window opens, so this unit of work is not held while the user thinks.
        xact->Done(false, false);
        xact.reset();

        cboNames->setEditText(root->User());
        updateActions();
        // A fixed dialog: equal smallest and largest sizes tell the window manager so.
        setFixedSize(size());
        forms::ShowModal(*this);
        // StoreName runs only after OK. A result of 0 or less means that no name came out of the
        // login, which is answered like a cancel.
        if (!m_cancel && StoreName() <= 0)
            m_cancel = true;
    } catch (const com::ComError& e) {
        m_cancel = true; // a failed store step stored nothing: no login to report
        ShowError(e);
    } catch (const std::exception& e) {
        m_cancel = true;
        ShowError(com::ComError(kUnexpectedError, kAppTitle, QString::fromLocal8Bit(e.what())));
    }
    release();
    return !m_cancel;
}

int32_t frmCreate::StoreName()
{
    std::shared_ptr<PelmoraData::Root> root = requireRoot();
    Velkor::TransactionPtr xact = root->StartTransaction(true, QStringLiteral("Create.StoreName"));
    root->Logout();
    // Read before mNames->Enumerate(3) below, whose events go to the same combo box and can
    // replace its items.
    const int32_t chosen = ChosenNameID();
    // The type of the variant makes the difference: a number attaches the login to a listed name,
    // a text stands for a newly typed one.
    const com::Variant attach = chosen > 0 ? com::Variant(chosen) : com::Variant(cboNames->currentText());
    const int32_t nameId = root->Login(m_tag, attach);

    bindGroups(root->CreateGroups());
    bindNames(root->CreateNames());
    mTypes = root->CreateTypes();
    root->LogVerify(0);
    mGroups->Enumerate();
    mNames->Enumerate(3);
    mTypes->Enumerate(3);

    // Still 0 after mGroups->Enumerate() means that no group has a key above 3. The group is made
    // first, because both Map calls need its key to tie the name and the type to it.
    if (m_defaultGroup == 0) {
        m_defaultGroup = root->CreateGroups()->AddNew(kFirstGroupName, kFirstOwner);
        mNames->Map(nameId, m_defaultGroup, kFirstPosition);
        const int32_t type = mTypes->AddNew(kFirstTypeName, kFirstTypeColor, kFirstOwner);
        mTypes->Map(type, m_defaultGroup, kFirstPosition);
    }
    MainWindowSettings::SaveGroup(m_defaultGroup);
    // An exception before this line destroys xact without Done, so the login and the new rows are
    // rolled back together.
    xact->Done(true, false);
    return nameId;
}

} // namespace PelmoraShell
