/*
 * Declares the names editor as a set of overrides on the general palette editor, which works with
 * keys, texts and colours, and maps those onto the EditNames command and the Names collection.
 * Cmnd casts the current command on each call. AcceptsCommand admits EditNames alone, which the
 * one-line overrides rely on when they use Cmnd without a null check.
 */
#pragma once
// ctlEditNames: the modeless editor of EditNames: a new or an existing name for the group, a
// name of the group to change (text, colour, login, role, mailbox sync) or to take out.
#include "data/Accounts.h"
#include "data/Names.h"
#include "dialogs/names/EditNames.h"
#include "dialogs/palette/ctlPaletteEditor.h"

#include <QCheckBox>
#include <QComboBox>

namespace PelmoraDlg {

// Both event interfaces have an OnClear() without parameters, so one override serves both; the
// OnAdd overloads are told apart by their parameters.
class ctlEditNames : public ctlPaletteEditor, public PelmoraData::NamesEvents, public PelmoraData::AccountsEvents {
public:
    ctlEditNames();
    ~ctlEditNames() override;

    std::shared_ptr<EditNames> Cmnd() const { return std::dynamic_pointer_cast<EditNames>(command()); }
    void LocalizeCaptions() override;

    // NamesEvents and AccountsEvents: the lists follow the collections.
    void OnClear() override;
    void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t UserSession, int32_t OwnerKey) override;
    void OnAdd(int32_t UserKey, const QString& UserName, int32_t Session, const com::Variant& NameKey) override;

protected:
    int32_t TitleID() const override { return 22000; }
    bool AcceptsCommand(const TravinLib::IAppCommandPtr& cmd) const override
    {
        return std::dynamic_pointer_cast<EditNames>(cmd) != nullptr;
    }
    // Gives null when no EditNames command is set, whereas the item overrides below need one.
    std::shared_ptr<PelmoraData::Root> CommandRoot() const override
    {
        auto c = Cmnd();
        return c ? c->Root() : nullptr;
    }

    int32_t itemID() override { return Cmnd()->NameID; }
    void setItemID(int32_t id) override { Cmnd()->NameID = id; }
    common::OleColor itemColor() override { return Cmnd()->NameColor(); }
    void setItemColor(common::OleColor color) override { Cmnd()->setNameColor(color); }
    void setItemText(const QString& text) override { Cmnd()->setNameText(text); }
    int32_t groupID() override { return Cmnd()->GroupID; }
    void queryByID(int32_t id) override { Cmnd()->QueryByID(id); }
    // Next keeps the operation, group, colour and root, so several names can be entered in a row.
    void takeSuccessor() override { setCommand(Cmnd()->Next()); }

    std::vector<int32_t> memberKeys(int32_t group) override;
    void enumerateAll() override { names()->EnumerateAll(); }
    void enumerateGroup(int32_t group) override { names()->Enumerate(group); }
    bool granted(int32_t operation, int32_t key) override { return names()->Granted(operation, key); }
    int32_t hiddenKey() const override { return 1; }

    void fillFirst() override;
    void loadExtra() override;
    void mirror() override;
    void keepInput() override;
    void restoreInput() override;
    bool validate() override;
    common::OleColor defaultColor() const override { return kNoColorBand; }
    bool defaultOnlyWithoutRow() const override { return false; }

private:
    const std::shared_ptr<PelmoraData::Names>& names();
    void dropAccounts();

    QLabel* lblSync;
    QCheckBox* chkSync;
    QLabel* lblLoginNames;
    QComboBox* cboLoginNames;
    QLabel* lblNamesRole;
    QComboBox* cboNameRoles;

    std::shared_ptr<PelmoraData::Names> mNames;
    // Meaningful only while mNames is set; the same holds for m_accountsCookie and mAccounts.
    int m_namesCookie = 0;
    std::shared_ptr<PelmoraData::Accounts> mAccounts;
    int m_accountsCookie = 0;
    // True only inside fillFirst, where OnClear concerns the accounts' list.
    bool m_fillingAccounts = false;
    // The login box's text and index between keepInput and restoreInput; an index of -1 means that
    // no entry was selected.
    QString m_keptLogin;
    int m_keptLoginIndex = -1;
};

} // namespace PelmoraDlg
