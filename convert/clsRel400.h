#pragma once
// clsRel400: the reader of a release 4.00 database ("Osprey" in the Version row of
// T_Properties). The current schema carries the same tables and code name, so the reader also
// copies a current database (a file or a server database) into a new one. Every id is new in the
// new database: the reader keeps maps, keyed "~" and the old id, from the old ids to the new.
//
// Its SQL texts quote their identifiers, so that they run on a release 4.00 Jet file, on a
// current file database and on the server alike.
//
// Besides the items the release itself lists as lost (a type or name without a text, an
// activity whose name or type did not arrive or whose times are missing), a further member of a
// shared activity whose own type, times or text differ from the first member's is listed as lost
// ("<text>(<EvtID>)"): it is still appended by name, but its own values are not kept. The rows
// "SuperUser.<account>" of a current database (an administrator session of that database) are not
// copied.
//
// A current database also holds phone messages, information tags of names and the
// synchronisation rows of activities, which a release 4.00 file lacks: the reader carries them
// whenever the source has those tables, so that converting a current database (an upgrade, or
// the move to the server) loses none of its rows.
#include "convert/modReader.h"

#include <QHash>
#include <functional>
#include <initializer_list>

namespace PelmoraData {
class Clusters;
class Events;
} // namespace PelmoraData

namespace PelmoraConvert {

class clsRel400 : public ReaderBase {
public:
    explicit clsRel400(std::function<int32_t()> privateTypeID);

    bool Detect(const std::shared_ptr<ado::Connection>& Source) override;
    void GetProperties(QStringList* LostProperties) override;
    void GetGroups(QStringList& LostGroups) override;
    void GetEventTypes(QStringList& LostTypes) override;
    void GetNames(QStringList& LostNames) override;
    bool GetEvents(QStringList& LostEvents) override;
    void GetAccounts(QStringList& LostAccounts) override;
    QString Name() const override;

    // Ids of the activities read per call: one window above the batch floor.
    static constexpr int32_t kBatchWindow = 500;

private:
    // What the first carried member of a shared activity held, to tell the further members that
    // differ from it.
    struct FirstMember {
        int32_t type = 0;
        double start = 0;
        double stop = 0;
        QString text;
    };

    void RecurrencePass(PelmoraData::Events& events, PelmoraData::Clusters& clusters);
    // Runs a stored query of the new database without rows, with 32-bit integer parameters.
    void RunTarget(const QString& query, std::initializer_list<int32_t> values) const;
    // CopySyncTypes and CopySyncNames: the synchronisation rows of one table under the new ids.
    void CopySync(const QString& table, const QString& idColumn, const IdMap& map, const QString& query);
    void CopySyncTypes();
    void CopySyncNames();
    // The tables of a current database that a release 4.00 file lacks; each is skipped when the
    // source has no such table.
    void CopyMessages();
    void CopyNameInfo();
    void CopySyncEvents();
    // The source's rows of a table, or nullptr when the source has no such table.
    ado::RecordsetPtr OpenOptionalTable(const QString& table) const;
    // The new id of an old activity: a carried one, or a further member of a shared activity.
    int32_t NewEventId(int32_t oldId) const;

    std::function<int32_t()> m_privateTypeID;
    IdMap m_groups;
    IdMap m_types;
    IdMap m_names;
    IdMap m_events;
    IdMap m_clusters;
    QHash<QString, FirstMember> m_firstMembers; // by cluster key
    QHash<int32_t, int32_t> m_memberEvents;     // further members of shared activities: old id to new
    int32_t m_batchFloor = 0;
};

} // namespace PelmoraConvert
