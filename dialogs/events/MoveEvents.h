#pragma once
// MoveEvents: a dragged activity moved to another time or name's row (operation 3) or copied
// there (operation 4). Its dialog PelmoraDlg.ctlMoveEvents asks at most one question and runs it.
#include "data/Clusters.h"
#include "data/Root.h"
#include "dialogs/events/NameSet.h"
#include "interfaces/IAppCommand.h"

#include <QString>
#include <memory>

namespace PelmoraDlg {

class MoveEvents : public TravinLib::IAppCommand,
                   public PelmoraData::ClustersEvents,
                   public std::enable_shared_from_this<MoveEvents> {
public:
    MoveEvents();
    ~MoveEvents() override;

    // _MoveEvents
    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }
    void setRoot(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    int32_t EventID = 0;
    int32_t EventInstance = 0;
    int32_t GroupID = 0;
    int32_t TypeID = 0;
    int32_t N0 = 0; // dragged from; 0 = the stored name
    int32_t N1 = 0; // dropped on; 0 = N0
    double T0 = 0;  // OLE dates
    double T1 = 0;
    QString Text;
    bool UpdateAll = false;
    TravinLib::IAppCommandPtr Command() { return shared_from_this(); }

    // IAppCommand
    QString DialogClass() override { return QStringLiteral("PelmoraDlg.ctlMoveEvents"); }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_operation; }
    void setOperation(int32_t NewOp) override { m_operation = NewOp; }
    com::Variant Operand(const QString& OpName) override;
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    bool Prepare() override;
    bool Execute() override;
    bool Undo() override { return false; }
    bool Redo() override { return false; }

    // For the dialog: how many names the activity shows for (1 when it is not shared).
    int32_t NameCount() const { return m_names.Count(); }
    const com::Variant& ClusterID() const { return m_clusterId; }

    // ClustersEvents
    void OnClear() override;
    void OnAdd(int32_t EventID, int32_t NameID) override;

private:
    bool shared() const { return !m_clusterId.isEmpty(); }

    std::shared_ptr<PelmoraData::Root> m_root;
    int32_t m_operation = 0;
    com::Variant m_clusterId;
    int32_t m_storedName = 0;
    double m_storedStart = 0;
    double m_storedStop = 0;
    PelmoraData::ClustersPtr mClusters;
    int m_cookie = 0;
    NameSet m_names;
};

} // namespace PelmoraDlg
