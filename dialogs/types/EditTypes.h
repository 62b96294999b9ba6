#pragma once
// EditTypes: adds an activity type to a group (a new one, or an existing one placed at the
// group's end), takes one out of a group, or changes one (operations 1 insert, 2 delete,
// 3 update). Its dialog is PelmoraDlg.ctlEditTypes, which loads the type itself (QueryByID) and
// moves on with the successor (Next).
#include "data/Root.h"
#include "data/Types.h"
#include "interfaces/IAppCommand.h"

#include <QString>
#include <memory>

namespace PelmoraDlg {

class EditTypes : public TravinLib::IAppCommand, public std::enable_shared_from_this<EditTypes> {
public:
    // _EditTypes
    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }
    void setRoot(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    int32_t TypeID = 0;
    int32_t GroupID = 0;
    QString TypeText() const { return m_text; }
    void setTypeText(const QString& text) { m_text = text; }
    int32_t TypeColor() const { return m_color; }
    void setTypeColor(int32_t color) { m_color = color; }
    TravinLib::IAppCommandPtr Command() { return shared_from_this(); }
    PelmoraData::TypesPtr Types() const { return m_types; }
    void setTypes(PelmoraData::TypesPtr types) { m_types = std::move(types); }
    int32_t Owner() const { return m_owner; }

    // IAppCommand
    QString DialogClass() override { return QStringLiteral("PelmoraDlg.ctlEditTypes"); }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_operation; }
    void setOperation(int32_t NewOp) override { m_operation = NewOp; }
    com::Variant Operand(const QString& OpName) override;
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    // The editor loads the type itself.
    bool Prepare() override { return true; }
    bool Execute() override;
    bool Undo() override { return false; }
    bool Redo() override { return false; }

    // For the editor: reads the type (4391 when the session may not edit it), and a fresh
    // command for the next entry of the same kind.
    void QueryByID(int32_t ID);
    std::shared_ptr<EditTypes> Next();

private:
    void write();

    std::shared_ptr<PelmoraData::Root> m_root;
    PelmoraData::TypesPtr m_types;
    int32_t m_operation = 0;
    QString m_text;
    int32_t m_color = 0;
    int32_t m_owner = 3;
};

} // namespace PelmoraDlg
