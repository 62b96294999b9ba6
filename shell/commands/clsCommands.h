#pragma once
// clsCommands: the command factory of the main window's menus, lists and legends. Each member
// makes one command by class and library through CreatePlugin (so a machine setting under
// "Plugins" may name another class), sets its operation and then its operands, and returns it;
// the caller hands it to the executor's Dialog. A failure of any step reaches the caller.
// Only Rapport keeps state: the last report command, reused while the same report is asked for.
#include "interfaces/IAppCommand.h"

#include <QString>
#include <cstdint>

namespace PelmoraShell {

class clsCommands {
public:
    // A Notify command with the operand "Events" = one activity (2 x 1); no Root, no operation.
    TravinLib::IAppCommandPtr Notify(int32_t EventID, int32_t Instance);
    TravinLib::IAppCommandPtr InfoMessage(int32_t NameID, const QString& NameText);
    TravinLib::IAppCommandPtr ShowMessages(int32_t NameID);
    // RptName "RepDefault" or "RepGraphic" of "PelmoraRpt"; the previous report object again when
    // RptName is exactly the last one asked for.
    TravinLib::IAppCommandPtr Rapport(const QString& RptName, int32_t NameID, int32_t GroupID);
    TravinLib::IAppCommandPtr InsertGroup();
    TravinLib::IAppCommandPtr EditGroup(int32_t GroupID);
    TravinLib::IAppCommandPtr DeleteGroup(int32_t GroupID);
    TravinLib::IAppCommandPtr ArrangeGroups(int32_t GroupID);
    TravinLib::IAppCommandPtr InsertName(int32_t GroupID);
    TravinLib::IAppCommandPtr EditName(int32_t NameID, int32_t GroupID);
    TravinLib::IAppCommandPtr DeleteName(int32_t NameID, int32_t GroupID);
    TravinLib::IAppCommandPtr ArrangeNames(int32_t GroupID);
    TravinLib::IAppCommandPtr InsertType(int32_t GroupID);
    TravinLib::IAppCommandPtr EditType(int32_t TypeID, int32_t GroupID);
    TravinLib::IAppCommandPtr DeleteType(int32_t TypeID, int32_t GroupID);
    TravinLib::IAppCommandPtr ArrangeTypes(int32_t GroupID);

private:
    TravinLib::IAppCommandPtr m_lastReport;
    QString m_lastReportClass;
};

} // namespace PelmoraShell
