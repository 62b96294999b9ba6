/*
 * Turns a user action into a command that is ready to run, but runs nothing itself. Most members
 * go through make, which creates a dialog class and fills it in a fixed order; one class often
 * serves several actions, told apart by the operation. Notify builds its object directly, without
 * a plugin, and Rapport may hand out the object it returned before.
 */
#include "shell/commands/clsCommands.h"

#include "data/Root.h"
#include "shell/commands/Notify.h"
#include "shell/modPelmoraShell.h"

namespace PelmoraShell {

namespace {

const QString kDialogs = QStringLiteral("PelmoraDlg");
const QString kReports = QStringLiteral("PelmoraRpt");

// Read anew for each command, so a command gets the Root that is current when it is made or, for a
// report, asked for again.
com::Variant programRoot()
{
    return com::Variant(com::ObjectPtr(State().Root));
}

// CreatePlugin, the operation, then "Root" and the given operands in order.
TravinLib::IAppCommandPtr make(const QString& cls, int32_t op,
                               std::initializer_list<std::pair<const char*, com::Variant>> operands)
{
    TravinLib::IAppCommandPtr cmd = CreatePlugin(cls, kDialogs);
    cmd->setOperation(op);
    cmd->setOperand(QStringLiteral("Root"), programRoot());
    for (const auto& [name, value] : operands)
        cmd->setOperand(QString::fromLatin1(name), value);
    return cmd;
}

com::Variant id(int32_t v)
{
    return com::Variant(v);
}

} // namespace

TravinLib::IAppCommandPtr clsCommands::Notify(int32_t EventID, int32_t Instance)
{
    // The qualified name is needed because plain Notify means this member function here. Command()
    // relies on shared_from_this, so the object must be created by make_shared; the returned
    // pointer then keeps it alive.
    TravinLib::IAppCommandPtr cmd = std::make_shared<PelmoraShell::Notify>()->Command();
    cmd->setOperand(QStringLiteral("Events"), TravinLib::EventsOperand({{EventID, Instance}}));
    return cmd;
}

TravinLib::IAppCommandPtr clsCommands::InfoMessage(int32_t NameID, const QString& NameText)
{
    return make(QStringLiteral("InfoMessage"), TravinLib::ecoInsert, {{"NameID", id(NameID)}, {"Name", com::Variant(NameText)}});
}

TravinLib::IAppCommandPtr clsCommands::ShowMessages(int32_t NameID)
{
    return make(QStringLiteral("ShowMessage"), TravinLib::ecoInsert, {{"NameID", id(NameID)}});
}

TravinLib::IAppCommandPtr clsCommands::Rapport(const QString& RptName, int32_t NameID, int32_t GroupID)
{
    // The exact class name decides: the report keeps its own state between two openings.
    TravinLib::IAppCommandPtr cmd = m_lastReport && m_lastReportClass == RptName ? m_lastReport
                                                                                 : CreatePlugin(RptName, kReports);
    // Reached only once a report exists, so a failing CreatePlugin leaves the earlier one
    // remembered. Just one is kept: asking for RepDefault, RepGraphic and RepDefault again creates
    // three objects.
    m_lastReport = cmd;
    m_lastReportClass = RptName;
    // The operands are set on a reused report too, otherwise it would keep the previous name and
    // group. A caller still holding the earlier pointer sees the new values as well, since it is
    // the same object.
    cmd->setOperand(QStringLiteral("Root"), programRoot());
    cmd->setOperand(QStringLiteral("NameID"), id(NameID));
    cmd->setOperand(QStringLiteral("GroupID"), id(GroupID));
    return cmd;
}

TravinLib::IAppCommandPtr clsCommands::InsertGroup()
{
    // Root is the only operand here, as a group still to be made has no GroupID.
    return make(QStringLiteral("EditGroups"), TravinLib::ecoInsert, {});
}

TravinLib::IAppCommandPtr clsCommands::EditGroup(int32_t GroupID)
{
    return make(QStringLiteral("EditGroups"), TravinLib::ecoUpdate, {{"GroupID", id(GroupID)}});
}

TravinLib::IAppCommandPtr clsCommands::DeleteGroup(int32_t GroupID)
{
    return make(QStringLiteral("EditGroups"), TravinLib::ecoDelete, {{"GroupID", id(GroupID)}});
}

TravinLib::IAppCommandPtr clsCommands::ArrangeGroups(int32_t GroupID)
{
    return make(QStringLiteral("ArrangeGroups"), TravinLib::ecoUpdate, {{"GroupID", id(GroupID)}});
}

TravinLib::IAppCommandPtr clsCommands::InsertName(int32_t GroupID)
{
    // GroupID says where the new name belongs; there is no NameID to pass yet.
    return make(QStringLiteral("EditNames"), TravinLib::ecoInsert, {{"GroupID", id(GroupID)}});
}

TravinLib::IAppCommandPtr clsCommands::EditName(int32_t NameID, int32_t GroupID)
{
    return make(QStringLiteral("EditNames"), TravinLib::ecoUpdate, {{"NameID", id(NameID)}, {"GroupID", id(GroupID)}});
}

TravinLib::IAppCommandPtr clsCommands::DeleteName(int32_t NameID, int32_t GroupID)
{
    return make(QStringLiteral("EditNames"), TravinLib::ecoDelete, {{"NameID", id(NameID)}, {"GroupID", id(GroupID)}});
}

TravinLib::IAppCommandPtr clsCommands::ArrangeNames(int32_t GroupID)
{
    return make(QStringLiteral("ArrangeNames"), TravinLib::ecoUpdate, {{"GroupID", id(GroupID)}});
}

TravinLib::IAppCommandPtr clsCommands::InsertType(int32_t GroupID)
{
    return make(QStringLiteral("EditTypes"), TravinLib::ecoInsert, {{"GroupID", id(GroupID)}});
}

TravinLib::IAppCommandPtr clsCommands::EditType(int32_t TypeID, int32_t GroupID)
{
    return make(QStringLiteral("EditTypes"), TravinLib::ecoUpdate, {{"TypeID", id(TypeID)}, {"GroupID", id(GroupID)}});
}

TravinLib::IAppCommandPtr clsCommands::DeleteType(int32_t TypeID, int32_t GroupID)
{
    // Same class and operands as EditType, so ecoDelete alone makes this a deletion.
    return make(QStringLiteral("EditTypes"), TravinLib::ecoDelete, {{"TypeID", id(TypeID)}, {"GroupID", id(GroupID)}});
}

TravinLib::IAppCommandPtr clsCommands::ArrangeTypes(int32_t GroupID)
{
    // Arranging concerns the group as a whole, so no single TypeID goes along.
    return make(QStringLiteral("ArrangeTypes"), TravinLib::ecoUpdate, {{"GroupID", id(GroupID)}});
}

} // namespace PelmoraShell
