/*
 * Holds the owner numbers that permission checks read, in maps that remember the order of first
 * storing. Each map pairs a vector of entries with a hash from key to vector index, and the two
 * must change together. The session-level setters and getters go through setTraced and getTraced,
 * so each access also writes a log line.
 */
#include "data/clsPermissions.h"

#include "data/modPelmoraData.h"

namespace PelmoraData {

void OrderedNumberMap::set(const QString& key, int32_t value)
{
    auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        // Only the value changes, so the entry keeps its place and the stored index stays valid.
        m_entries[static_cast<size_t>(*it)].second = value;
        return;
    }
    // The index is the vector's size before the append: the third key gets 2. Entries are not
    // removed singly, so later indexes never shift.
    m_index.insert(key, static_cast<int>(m_entries.size()));
    m_entries.emplace_back(key, value);
}

int32_t OrderedNumberMap::value(const QString& key) const
{
    auto it = m_index.constFind(key);
    // A missing key and a stored 0 give the same answer, so callers cannot tell them apart.
    return it == m_index.constEnd() ? 0 : m_entries[static_cast<size_t>(*it)].second;
}

void OrderedNumberMap::clear()
{
    m_entries.clear();
    m_index.clear();
}

namespace {

void setTraced(OrderedNumberMap& map, const char* what, int32_t id, int32_t value)
{
    WriteLog(2, QStringLiteral("Permissions.%1.Let:%2<%3").arg(QLatin1String(what)).arg(id).arg(value));
    map.set(KeyText(id), value);
}

int32_t getTraced(const OrderedNumberMap& map, const char* what, int32_t id)
{
    // Read before logging, so the line shows the value the caller gets, including 0 for an unknown
    // id.
    const int32_t value = map.value(KeyText(id));
    WriteLog(2, QStringLiteral("Permissions.%1.Get:%2<%3").arg(QLatin1String(what)).arg(id).arg(value));
    return value;
}

QString mapText(const OrderedNumberMap& map)
{
    QString text;
    // mid(1) drops the character that precedes the id in the key, so id 12 with value 3 appears as
    // "12<3|".
    for (const auto& [key, value] : map.entries())
        text += key.mid(1) + QLatin1Char('<') + QString::number(value) + QLatin1Char('|');
    return text;
}

} // namespace

void clsPermissions::Clear()
{
    WriteLog(2, QStringLiteral("Permissions.Clear"));
    // Each map is emptied by its own method, so each leaves its own log line. Until owners are
    // stored again, look-ups in these three maps return 0.
    ClearGroups();
    ClearNames();
    ClearTypes();
}

void clsPermissions::ClearOwned()
{
    WriteLog(2, QStringLiteral("Permissions.Owned.Clear"));
    m_owned.clear();
}

void clsPermissions::ClearGroups()
{
    WriteLog(2, QStringLiteral("Permissions.GroupOwner.Clear"));
    m_groupOwner.clear();
}

void clsPermissions::ClearNames()
{
    WriteLog(2, QStringLiteral("Permissions.NameOwner.Clear"));
    m_nameOwner.clear();
}

void clsPermissions::ClearTypes()
{
    WriteLog(2, QStringLiteral("Permissions.TypeOwner.Clear"));
    m_typeOwner.clear();
}

void clsPermissions::setOwned(int32_t ID, int32_t NewOwner) { setTraced(m_owned, "Owned", ID, NewOwner); }
int32_t clsPermissions::Owned(int32_t ID) const { return getTraced(m_owned, "Owned", ID); }
void clsPermissions::setGroupOwner(int32_t ID, int32_t NewOwner) { setTraced(m_groupOwner, "GroupOwner", ID, NewOwner); }
int32_t clsPermissions::GroupOwner(int32_t ID) const { return getTraced(m_groupOwner, "GroupOwner", ID); }
void clsPermissions::setNameOwner(int32_t ID, int32_t NewOwner) { setTraced(m_nameOwner, "NameOwner", ID, NewOwner); }
int32_t clsPermissions::NameOwner(int32_t ID) const { return getTraced(m_nameOwner, "NameOwner", ID); }
void clsPermissions::setTypeOwner(int32_t ID, int32_t NewOwner) { setTraced(m_typeOwner, "TypeOwner", ID, NewOwner); }
int32_t clsPermissions::TypeOwner(int32_t ID) const { return getTraced(m_typeOwner, "TypeOwner", ID); }

QString clsPermissions::OwnedText() const { return mapText(m_owned); }
QString clsPermissions::GroupOwnerText() const { return mapText(m_groupOwner); }
QString clsPermissions::NameOwnerText() const { return mapText(m_nameOwner); }
QString clsPermissions::TypeOwnerText() const { return mapText(m_typeOwner); }

} // namespace PelmoraData
