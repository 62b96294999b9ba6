#pragma once
// An ordered set of name ids, keyed by the library's list key, in insertion order: the names of a
// shared activity as they were stored and as the user selects them.
#include "dialogs/frame/modPelmoraDlg.h"
#include "platform/com/variant.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace PelmoraDlg {

class NameSet {
public:
    NameSet() = default;
    explicit NameSet(int32_t first) { Add(first); }

    // A name already held is ignored.
    void Add(int32_t id)
    {
        const QString key = KeyText(id);
        if (m_keys.contains(key))
            return;
        m_keys.insert(key, id);
        m_ids.push_back(id);
    }
    // A name not held is ignored.
    void Remove(int32_t id)
    {
        if (m_keys.remove(KeyText(id)) == 0)
            return;
        std::erase(m_ids, id);
    }
    bool Contains(int32_t id) const { return m_keys.contains(KeyText(id)); }
    void Clear()
    {
        m_keys.clear();
        m_ids.clear();
    }
    int32_t Count() const { return static_cast<int32_t>(m_ids.size()); }
    bool Empty() const { return m_ids.empty(); }
    int32_t First() const { return m_ids.front(); }
    const std::vector<int32_t>& Ids() const { return m_ids; }

    // The members lacking from other, in this set's order.
    std::vector<int32_t> Without(const NameSet& other) const
    {
        std::vector<int32_t> out;
        for (int32_t id : m_ids)
            if (!other.Contains(id))
                out.push_back(id);
        return out;
    }

private:
    QHash<QString, int32_t> m_keys;
    std::vector<int32_t> m_ids;
};

// The name list the shared-activity members take: Longs indexed from 1.
inline com::Variant NameList(const std::vector<int32_t>& ids)
{
    com::SafeArray a = com::SafeArray::vector(1, static_cast<int32_t>(ids.size()));
    int32_t i = 1;
    for (int32_t id : ids)
        a.at(i++) = com::Variant(id);
    return com::Variant(std::move(a));
}

} // namespace PelmoraDlg
