/*
 * Adds the login, role and mailbox inputs for names to the general palette editor and answers its
 * hooks. fillFirst enumerates the accounts into the login box, loadExtra puts the command's values
 * into the controls, the signal handlers and mirror carry input back to the command, and validate
 * checks it against the operation. The names and accounts collections both report to this object
 * through events, and m_fillingAccounts tells their shared OnClear which one is calling. The
 * writing itself is left to EditNames.
 */
#include "dialogs/names/ctlEditNames.h"

#include "common/olecolor.h"
#include "data/clsPermissions.h"

namespace PelmoraDlg {

namespace {

using common::RGB;

// A free function, because the base constructor needs the result before any member of ctlEditNames
// is constructed.
ctlPaletteEditor::Design design()
{
    ctlPaletteEditor::Design d;
    d.text = QStringLiteral("txtName");
    d.band = QStringLiteral("shpNames");
    d.caption = QStringLiteral("lblNamesName");
    d.colorLabel = QStringLiteral("lblNamesColor");
    d.list = QStringLiteral("lstNames");
    d.listLabel = QStringLiteral("lblNames");
    d.ok = QStringLiteral("cmdOK");
    d.editHeight = 3100;
    d.maxLength = 255;
    d.palette = {RGB(238, 238, 238), RGB(221, 221, 221), RGB(204, 204, 204), RGB(187, 187, 187),
                 RGB(255, 238, 238), RGB(238, 221, 238), RGB(238, 204, 238), RGB(238, 238, 255),
                 RGB(119, 119, 119), RGB(136, 136, 136), RGB(153, 153, 153), RGB(170, 170, 170),
                 RGB(238, 238, 204), RGB(238, 238, 221), RGB(221, 238, 238), RGB(238, 255, 238)};
    d.captionNew = 22001;
    d.captionEdit = 22002;
    d.captionDelete = 22003;
    d.captionColors = 22005;
    d.captionList = 22009;
    d.captionMore = 22004;
    d.prepareUnit = QStringLiteral("ctlEditNames.Prepare");
    d.fetchUnit = QStringLiteral("ctlEditNames.FetchData");
    d.queryUnit = QStringLiteral("EditNames.QueryByID");
    d.nextUnit = QStringLiteral("EditNames.Next");
    return d;
}

} // namespace

ctlEditNames::ctlEditNames() : ctlPaletteEditor(design())
{
    lblSync = Add<QLabel>(QStringLiteral("lblSync"), 120, 1900, 1260, 255, fraEdit);
    lblSync->setText(QStringLiteral("22006"));
    chkSync = Add<QCheckBox>(QStringLiteral("chkSync"), 1440, 1880, 300, 300, fraEdit);
    lblSync->setBuddy(chkSync);
    lblLoginNames = Add<QLabel>(QStringLiteral("lblLoginNames"), 120, 2300, 1260, 255, fraEdit);
    lblLoginNames->setText(QStringLiteral("22007"));
    cboLoginNames = Add<QComboBox>(QStringLiteral("cboLoginNames"), 1440, 2260, 2940, 330, fraEdit);
    cboLoginNames->setEditable(true);
    // Typed text must not become an entry: the entries are the accounts, each with its key as item
    // data.
    cboLoginNames->setInsertPolicy(QComboBox::NoInsert);
    // The column's size.
    cboLoginNames->lineEdit()->setMaxLength(255);
    lblLoginNames->setBuddy(cboLoginNames);
    lblNamesRole = Add<QLabel>(QStringLiteral("lblNamesRole"), 120, 2700, 1260, 255, fraEdit);
    lblNamesRole->setText(QStringLiteral("22008"));
    cboNameRoles = Add<QComboBox>(QStringLiteral("cboNameRoles"), 1440, 2660, 2940, 330, fraEdit);
    lblNamesRole->setBuddy(cboNameRoles);
    // The tab order of the design: the text, the sync box, the login, the role, then the list.
    setTabOrder(txtText, chkSync);
    setTabOrder(chkSync, cboLoginNames);
    setTabOrder(cboLoginNames, cboNameRoles);

    QObject::connect(cboNameRoles, &QComboBox::activated, this, [this](int index) {
        if (quiet())
            return;
        Trapped([&] {
            setChanged();
            Cmnd()->setNameRole(cboNameRoles->itemData(index).toInt());
        });
    });
    QObject::connect(cboLoginNames, &QComboBox::activated, this, [this](int index) {
        if (quiet())
            return;
        Trapped([&] {
            setChanged();
            auto cmd = Cmnd();
            if (index >= 0) {
                cmd->LoginID = cboLoginNames->itemData(index).toInt();
                cmd->setNameLogin(cboLoginNames->itemText(index));
            } else {
                cmd->LoginID = 0;
            }
        });
    });
    // editTextChanged also fires when code sets the text, hence the quiet() test. Only the login
    // text is stored; mirror works out LoginID, and EditNames looks the account up again by the
    // text when it writes.
    QObject::connect(cboLoginNames, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (quiet())
            return;
        Trapped([&] {
            setChanged();
            Cmnd()->setNameLogin(text);
        });
    });
    // clicked, unlike toggled, is not emitted by the setChecked calls in loadExtra.
    QObject::connect(chkSync, &QCheckBox::clicked, this, [this](bool checked) {
        if (quiet())
            return;
        Trapped([&] {
            setChanged();
            Cmnd()->setNameSync(checked);
        });
    });
}

ctlEditNames::~ctlEditNames()
{
    if (mNames)
        mNames->events().disconnect(m_namesCookie);
    dropAccounts();
}

void ctlEditNames::LocalizeCaptions()
{
    ctlPaletteEditor::LocalizeCaptions();
    // The roles are filled once; a repeated caption pass would otherwise append them again.
    if (cboNameRoles->count() > 0)
        return;
    auto res = EnsureLibraryResources();
    const std::pair<int32_t, int32_t> roles[] = {{22011, PelmoraData::esrAdmin},
                                                 {22012, PelmoraData::esrManager},
                                                 {22013, PelmoraData::esrUser},
                                                 {22014, PelmoraData::esrNone}};
    quietly([&] {
        for (const auto& [id, role] : roles)
            cboNameRoles->addItem(res->GetString(id), role);
        // Index 3 is esrNone, the one role that validate accepts without a login.
        cboNameRoles->setCurrentIndex(3);
    });
}

const std::shared_ptr<PelmoraData::Names>& ctlEditNames::names()
{
    // Created and subscribed on first use, so callers share one connected collection. The cast
    // names the event base, as this class has two.
    if (!mNames) {
        mNames = Root()->CreateNames();
        m_namesCookie = mNames->events().connect(static_cast<PelmoraData::NamesEvents*>(this));
    }
    return mNames;
}

void ctlEditNames::dropAccounts()
{
    // Unsubscribes before letting go, because another holder could keep the collection alive and
    // still calling.
    if (mAccounts)
        mAccounts->events().disconnect(m_accountsCookie);
    mAccounts.reset();
}

std::vector<int32_t> ctlEditNames::memberKeys(int32_t group)
{
    std::vector<int32_t> keys;
    const com::Variant v = names()->EnumerateArray(group);
    // A result that is not an array gives no keys. Both bounds are inclusive: 0 and 2 give three
    // keys.
    if (v.isArray()) {
        const com::SafeArray& a = v.array();
        for (int32_t i = a.lbound(); i <= a.ubound(); ++i)
            keys.push_back(com::CLng(a.at(i)));
    }
    return keys;
}

void ctlEditNames::fillFirst()
{
    dropAccounts();
    mAccounts = Root()->CreateAccounts();
    m_accountsCookie = mAccounts->events().connect(static_cast<PelmoraData::AccountsEvents*>(this));
    // OnClear reads this flag to empty the login box rather than the names list. The local Leave
    // resets it on every exit, an exception from Enumerate included.
    m_fillingAccounts = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_fillingAccounts};
    mAccounts->Enumerate();
    // A filled box selects its first entry by itself; the login stays empty until a load.
    cboLoginNames->setCurrentIndex(-1);
    cboLoginNames->setEditText(QString());
    names();
}

void ctlEditNames::OnClear()
{
    // Both collections clear their own list; the accounts' list is emptied while they enumerate.
    Trapped([this] {
        if (m_fillingAccounts)
            cboLoginNames->clear();
        else
            listClear();
    });
}

void ctlEditNames::OnAdd(int32_t Key, const QString& Name, int32_t, int32_t, int32_t)
{
    Trapped([&] { listAdd(Key, Name); });
}

void ctlEditNames::OnAdd(int32_t UserKey, const QString& UserName, int32_t, const com::Variant&)
{
    Trapped([&] {
        // A blank entry would match the empty login of a name without one in loadExtra.
        if (!UserName.isEmpty())
            cboLoginNames->addItem(UserName, UserKey);
    });
}

void ctlEditNames::loadExtra()
{
    auto cmd = Cmnd();
    for (int i = 0; i < cboNameRoles->count(); ++i) {
        if (cboNameRoles->itemData(i).toInt() == cmd->NameRole()) {
            cboNameRoles->setCurrentIndex(i);
            break;
        }
    }
    cboLoginNames->setCurrentIndex(-1);
    // Has to run while quiet() holds: the editTextChanged handler would otherwise write the
    // emptied text into the command before its login is read below.
    cboLoginNames->setEditText(QString());
    cmd->LoginID = 0;
    const QString login = cmd->NameLogin();
    for (int i = 0; i < cboLoginNames->count(); ++i) {
        if (cboLoginNames->itemText(i) == login) {
            cboLoginNames->setCurrentIndex(i);
            break;
        }
    }
    // A mailbox replaces the login text in the box, since one field serves both: EditNames stores
    // the login as the mailbox when sync is set.
    if (!cmd->NameMailbox().isEmpty()) {
        chkSync->setChecked(true);
        cboLoginNames->setEditText(cmd->NameMailbox());
    } else {
        chkSync->setChecked(false);
    }
}

void ctlEditNames::mirror()
{
    auto cmd = Cmnd();
    cmd->setNameRole(cboNameRoles->currentData().toInt());
    cmd->setNameLogin(cboLoginNames->currentText());
    // The key counts only while the text still equals the chosen entry. With "alpha" (key 7)
    // chosen and "alpha2" typed over it, LoginID becomes 0.
    const int index = cboLoginNames->currentIndex();
    cmd->LoginID = index >= 0 && cboLoginNames->itemText(index) == cboLoginNames->currentText()
                       ? cboLoginNames->itemData(index).toInt()
                       : 0;
    cmd->setNameSync(chkSync->isChecked());
}

void ctlEditNames::keepInput()
{
    m_keptLogin = cboLoginNames->currentText();
    m_keptLoginIndex = cboLoginNames->currentIndex();
}

void ctlEditNames::restoreInput()
{
    quietly([&] {
        // The kept index serves only to tell whether an entry was selected, as a refill can move
        // entries; the entry is found again by its exact text. The text goes in last because
        // setCurrentIndex replaces it.
        const int index = cboLoginNames->findText(m_keptLogin, Qt::MatchExactly | Qt::MatchCaseSensitive);
        cboLoginNames->setCurrentIndex(m_keptLoginIndex >= 0 ? index : -1);
        cboLoginNames->setEditText(m_keptLogin);
    });
}

bool ctlEditNames::validate()
{
    auto cmd = Cmnd();
    const int32_t op = cmd->Operation();
    if (op == TravinLib::ecoDelete && cmd->NameID == 0)
        RaiseAppError(22096, QString(), QString());
    if (op != TravinLib::ecoInsert && op != TravinLib::ecoUpdate)
        return true;
    if (txtText->text().isEmpty())
        RaiseAppError(22092, QString(), QString());
    // Mapping an existing name into the group writes neither login nor role, so they are not
    // checked.
    if (op == TravinLib::ecoInsert && cmd->NameID != 0)
        return true;
    const bool noLogin = cboLoginNames->currentText().isEmpty();
    const int32_t role = cboNameRoles->currentData().toInt();
    if (chkSync->isChecked() && noLogin)
        RaiseAppError(22090, QString(), QString());
    if (noLogin && role != PelmoraData::esrNone)
        RaiseAppError(22091, QString(), QString());
    // A login without a role is accepted only as a mailbox: "alpha" with esrNone raises 22095
    // while the sync box is clear and passes once it is checked.
    if (!noLogin && role == PelmoraData::esrNone && !chkSync->isChecked())
        RaiseAppError(22095, QString(), QString());
    return true;
}

} // namespace PelmoraDlg
