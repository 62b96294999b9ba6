#pragma once
// The arrange commands: they load the names of a group, the groups, or the activity types of a
// group in their stored order, and write a new order back (operation 3). One class serves the
// three kinds; ArrangeNames, ArrangeGroups and ArrangeTypes name its kinds with their own item
// words. Their dialogs are PelmoraDlg.ctlArrangeNames, ctlArrangeGroups and ctlArrangeTypes.
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Root.h"
#include "data/Types.h"
#include "interfaces/IAppCommand.h"

#include <QString>
#include <memory>
#include <vector>

namespace PelmoraDlg {

enum class ArrangeKind { Names, Groups, Types };

class ArrangeCommand : public TravinLib::IAppCommand,
                       public std::enable_shared_from_this<ArrangeCommand>,
                       private PelmoraData::NamesEvents,
                       private PelmoraData::GroupsEvents,
                       private PelmoraData::TypesEvents {
public:
    explicit ArrangeCommand(ArrangeKind kind);
    ~ArrangeCommand() override;
    ArrangeCommand(const ArrangeCommand&) = delete;
    ArrangeCommand& operator=(const ArrangeCommand&) = delete;

    ArrangeKind Kind() const { return m_kind; }

    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }
    void setRoot(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    // The group whose names or types are arranged (kept and unused by the groups).
    int32_t GroupID = 0;
    // Accepted as an operand and kept; nothing reads it.
    int32_t Pos = 0;
    TravinLib::IAppCommandPtr Command() { return shared_from_this(); }

    // The loaded items, in their stored order, and the new order (Index from 0). ItemKey reads
    // the loaded table, setItemKey writes the new order.
    int32_t ItemCount() const { return static_cast<int32_t>(m_items.size()); }
    int32_t ItemKey(int32_t Index) const;
    void setItemKey(int32_t Index, int32_t Value);
    QString ItemText(int32_t Index) const;

    // IAppCommand
    QString DialogClass() override;
    bool Granted() override { return true; }
    int32_t Operation() override { return m_operation; }
    void setOperation(int32_t NewOp) override { m_operation = NewOp; }
    com::Variant Operand(const QString& OpName) override;
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    bool Prepare() override;
    bool Execute() override;
    bool Undo() override { return false; }
    bool Redo() override { return false; }

private:
    // The collections' events fill the item table.
    void OnClear() override;
    void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t UserSession, int32_t OwnerKey) override;
    void OnAdd(int32_t Key, const QString& Name, int32_t OwnerKey) override;
    void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t OwnerKey) override;
    void unbind();
    std::size_t checkedIndex(int32_t Index, std::size_t size) const;

    struct Item {
        int32_t key;
        QString text;
    };

    ArrangeKind m_kind;
    std::shared_ptr<PelmoraData::Root> m_root;
    int32_t m_operation = 0;
    std::vector<Item> m_items;
    std::vector<int32_t> m_order;
    std::shared_ptr<PelmoraData::Names> mNames;
    std::shared_ptr<PelmoraData::Groups> mGroups;
    std::shared_ptr<PelmoraData::Types> mTypes;
    int m_cookie = 0;
};

// The names of a group.
class ArrangeNames final : public ArrangeCommand {
public:
    ArrangeNames() : ArrangeCommand(ArrangeKind::Names) {}
    int32_t NameCount() const { return ItemCount(); }
    int32_t NameKey(int32_t Index) const { return ItemKey(Index); }
    void setNameKey(int32_t Index, int32_t Value) { setItemKey(Index, Value); }
    QString NameText(int32_t Index) const { return ItemText(Index); }
};

// The groups, but those owned by the administrators' group.
class ArrangeGroups final : public ArrangeCommand {
public:
    ArrangeGroups() : ArrangeCommand(ArrangeKind::Groups) {}
    int32_t GroupCount() const { return ItemCount(); }
    int32_t GroupKey(int32_t Index) const { return ItemKey(Index); }
    void setGroupKey(int32_t Index, int32_t Value) { setItemKey(Index, Value); }
    QString GroupText(int32_t Index) const { return ItemText(Index); }
};

// The activity types of a group.
class ArrangeTypes final : public ArrangeCommand {
public:
    ArrangeTypes() : ArrangeCommand(ArrangeKind::Types) {}
    int32_t TypeCount() const { return ItemCount(); }
    int32_t TypeKey(int32_t Index) const { return ItemKey(Index); }
    void setTypeKey(int32_t Index, int32_t Value) { setItemKey(Index, Value); }
    QString TypeText(int32_t Index) const { return ItemText(Index); }
};

} // namespace PelmoraDlg
