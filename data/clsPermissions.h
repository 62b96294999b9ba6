#pragma once
// The session's permission maps: the role of the logged-in name and four maps from item keys
// (KeyText of the id) to numbers, so that each collection's Granted answers without a query.
// Private to the data layer; collections reach it through their Root.
#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace PelmoraData {

enum EStandardRoles : int32_t { esrAdmin = 1, esrManager = 2, esrUser = 3, esrNone = -1 };
enum EStandardGroups : int32_t { esgAdmins = 1, esgManagers = 2, esgUsers = 3 };
enum EStandardUsers : int32_t { esuNobody = 0, esuSuperUser = 1 };

// A dictionary of 32-bit numbers whose entries keep the order in which their keys were first
// stored; storing under an existing key replaces the value in place.
class OrderedNumberMap {
public:
    void set(const QString& key, int32_t value);
    // 0 when the key is not stored.
    int32_t value(const QString& key) const;
    void clear();
    int size() const { return static_cast<int>(m_entries.size()); }
    const std::vector<std::pair<QString, int32_t>>& entries() const { return m_entries; }

private:
    std::vector<std::pair<QString, int32_t>> m_entries;
    QHash<QString, int> m_index;
};

class clsPermissions {
public:
    int32_t UserRole() const { return m_userRole; }
    void setUserRole(int32_t NewRole) { m_userRole = NewRole; }

    // Empties the three owner maps; the Owned map and the role stay.
    void Clear();
    void ClearOwned();
    void ClearGroups();
    void ClearNames();
    void ClearTypes();

    void setOwned(int32_t ID, int32_t NewOwner);
    int32_t Owned(int32_t ID) const;
    void setGroupOwner(int32_t ID, int32_t NewOwner);
    int32_t GroupOwner(int32_t ID) const;
    void setNameOwner(int32_t ID, int32_t NewOwner);
    int32_t NameOwner(int32_t ID) const;
    void setTypeOwner(int32_t ID, int32_t NewOwner);
    int32_t TypeOwner(int32_t ID) const;

    // Text forms for the log: "id<value|" per entry in the map's order.
    QString OwnedText() const;
    QString GroupOwnerText() const;
    QString NameOwnerText() const;
    QString TypeOwnerText() const;

private:
    int32_t m_userRole = 0;
    OrderedNumberMap m_groupOwner;
    OrderedNumberMap m_typeOwner;
    OrderedNumberMap m_nameOwner;
    OrderedNumberMap m_owned;
};

} // namespace PelmoraData
