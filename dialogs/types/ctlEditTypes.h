/*
 * Binds the general palette editor to the EditTypes command and to the types collection. The base
 * class works through the virtual accessors below, which read and write the current command
 * directly, so the command holds the state of the entry being edited. The control also listens to
 * its collection, and the events keep the list in step.
 */
#pragma once
// ctlEditTypes: the modeless editor of EditTypes: a new or an existing activity type for the
// group, a type of the group to change (text, colour) or to take out.
#include "data/Types.h"
#include "dialogs/palette/ctlPaletteEditor.h"
#include "dialogs/types/EditTypes.h"

namespace PelmoraDlg {

class ctlEditTypes : public ctlPaletteEditor, public PelmoraData::TypesEvents {
public:
    ctlEditTypes();
    ~ctlEditTypes() override;

    // Null when there is no command or it is of another kind. The accessors below use the result
    // unchecked, so they need an accepted command.
    std::shared_ptr<EditTypes> Cmnd() const { return std::dynamic_pointer_cast<EditTypes>(command()); }

    // TypesEvents: the list follows the collection.
    void OnClear() override;
    void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t OwnerKey) override;

protected:
    int32_t TitleID() const override { return 23000; }
    bool AcceptsCommand(const TravinLib::IAppCommandPtr& cmd) const override
    {
        return std::dynamic_pointer_cast<EditTypes>(cmd) != nullptr;
    }
    std::shared_ptr<PelmoraData::Root> CommandRoot() const override
    {
        auto c = Cmnd();
        return c ? c->Root() : nullptr;
    }

    int32_t itemID() override { return Cmnd()->TypeID; }
    void setItemID(int32_t id) override { Cmnd()->TypeID = id; }
    common::OleColor itemColor() override { return Cmnd()->TypeColor(); }
    void setItemColor(common::OleColor color) override { Cmnd()->setTypeColor(color); }
    void setItemText(const QString& text) override { Cmnd()->setTypeText(text); }
    int32_t groupID() override { return Cmnd()->GroupID; }
    void queryByID(int32_t id) override { Cmnd()->QueryByID(id); }
    // Swaps in a fresh command; pointers to the old one no longer see later edits.
    void takeSuccessor() override { setCommand(Cmnd()->Next()); }

    std::vector<int32_t> memberKeys(int32_t group) override;
    void enumerateAll() override { types()->EnumerateAll(); }
    void enumerateGroup(int32_t group) override { types()->Enumerate(group); }
    bool granted(int32_t operation, int32_t key) override { return types()->Granted(operation, key); }
    // Key 0 stands for "new type" in EditTypes, so a listed row with that key could not be told
    // from no choice.
    int32_t hiddenKey() const override { return 0; }

    void fillFirst() override;
    bool validate() override;
    void afterListClick() override;
    common::OleColor defaultColor() const override { return common::RGB(255, 0, 0); }
    bool defaultOnlyWithoutRow() const override { return true; }

private:
    const std::shared_ptr<PelmoraData::Types>& types();

    // Null until types() is first called; m_cookie is meaningful only once this is set.
    std::shared_ptr<PelmoraData::Types> mTypes;
    int m_cookie = 0;
};

} // namespace PelmoraDlg
