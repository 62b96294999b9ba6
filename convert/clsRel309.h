#pragma once
// clsRel309: the reader of a release 3.09 database ("Perrine" in the Version row of its
// Properties table). It reads the old tables with SQL text over its own connection and writes
// through the data layer of the new database, keeping maps from the old ids (and type texts) to
// the new ids across the steps.
//
// What the old release leaves out of the new database is recorded in the lost-item lists: an
// activity with a null start or stop, or whose activity type is gone ("<description>(<EventID>)"),
// and a login account that no carried name logs in with (its login name).
#include "convert/modReader.h"

#include <functional>
#include <vector>

namespace PelmoraConvert {

class clsRel309 : public ReaderBase {
public:
    // privateTypeID gives the old database's private activity type id as the converter read it
    // before the activity types (0: none).
    explicit clsRel309(std::function<int32_t()> privateTypeID);

    bool Detect(const std::shared_ptr<ado::Connection>& Source) override;
    void GetProperties(QStringList* LostProperties) override;
    void GetGroups(QStringList& LostGroups) override;
    void GetEventTypes(QStringList& LostTypes) override;
    void GetNames(QStringList& LostNames) override;
    bool GetEvents(QStringList& LostEvents) override;
    void GetAccounts(QStringList& LostAccounts) override;
    QString Name() const override;

    // The release's colours by the 1-based index that its activity types store.
    static const std::vector<int32_t>& Palette();
    // Ids of the activities read per call: one window above the batch floor.
    static constexpr int32_t kBatchWindow = 1000000;

private:
    std::function<int32_t()> m_privateTypeID;
    IdMap m_groups;   // "G" + old GroupID
    IdMap m_types;    // upper-case type text
    IdMap m_names;    // "N" + old NameID
    IdMap m_accounts; // "A" + login number
    int32_t m_batchFloor = 0;
};

} // namespace PelmoraConvert
