#pragma once
// EditEvents: inserts, updates or deletes one activity (operations 1, 3, 2): a single activity, a
// shared one (one row per name, all in one cluster) or a repeating one. Its dialog is
// PelmoraDlg.ctlEditEvents; everything it writes goes through Events and Clusters inside the
// executor's unit of work.
#include "data/Clusters.h"
#include "data/Root.h"
#include "dialogs/events/NameSet.h"
#include "interfaces/IAppCommand.h"
#include "interfaces/IRecurring.h"

#include <QString>
#include <memory>

namespace PelmoraDlg {

class EditEvents : public TravinLib::IAppCommand,
                   public PelmoraData::ClustersEvents,
                   public std::enable_shared_from_this<EditEvents> {
public:
    EditEvents();
    ~EditEvents() override;

    // _EditEvents
    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }
    void setRoot(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    int32_t EventID = 0;
    int32_t EventInstance = 0;
    int32_t GroupID = 0;
    int32_t TypeID = 0;
    int32_t N0 = 0;
    double T0 = 0; // OLE dates
    double T1 = 0;
    QString Text;
    TravinLib::IAppCommandPtr Command() { return shared_from_this(); }

    // IAppCommand
    QString DialogClass() override { return QStringLiteral("PelmoraDlg.ctlEditEvents"); }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_operation; }
    void setOperation(int32_t NewOp) override { m_operation = NewOp; }
    com::Variant Operand(const QString& OpName) override;
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    bool Prepare() override;
    bool Execute() override;
    bool Undo() override { return false; }
    bool Redo() override { return false; }

    // For the dialog.
    // Adds the name to the selection and makes it N0, or takes it out; never raises.
    void SelectName(int32_t NameID, bool Selected);
    bool IsSelected(int32_t NameID) const { return m_selected.Contains(NameID); }
    // Whether the user may create shared activities at all.
    bool MayCreateShared();
    PelmoraInterfaces::IRecurringPtr Recurring() const { return m_edited; }
    void setRecurring(PelmoraInterfaces::IRecurringPtr rule) { m_edited = std::move(rule); }
    int32_t Origin() const { return m_origin; }
    // Empty while the activity is not shared, else the cluster's id.
    const com::Variant& ClusterID() const { return m_clusterId; }
    const NameSet& Selected() const { return m_selected; }

    // ClustersEvents: the two name sets follow the cluster.
    void OnClear() override;
    void OnAdd(int32_t EventID, int32_t NameID) override;

private:
    void run();
    bool shared() const { return !m_clusterId.isEmpty(); }
    void bindClusters();
    // Makes the stored names into the selected ones.
    void synchroniseNames();

    std::shared_ptr<PelmoraData::Root> m_root;
    int32_t m_operation = 0;
    com::Variant m_clusterId;
    NameSet m_stored;
    NameSet m_selected;
    PelmoraInterfaces::IRecurringPtr m_storedRule;
    PelmoraInterfaces::IRecurringPtr m_edited;
    int32_t m_origin = 0;
    PelmoraData::ClustersPtr mClusters;
    int m_cookie = 0;
};

} // namespace PelmoraDlg
