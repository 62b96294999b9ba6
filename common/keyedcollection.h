#pragma once
// KeyedCollection: the VB collection, in which the controls keep their items and the converter's
// readers their id maps. Items stay in insertion order, may carry a key, and are reached by key or
// by 1-based position. Keys compare without regard to case, as in a VB collection. Errors: an
// unknown key raises 5, a position outside 1 to Count raises 9, a key already present raises 457
// (and nothing is added). The errors carry the source given at construction (the holding
// library's name, as VB gives its runtime errors).
// A key is found through a hash of the folded keys and their positions. Removal and insertion
// other than at the end shift the positions after them; the hash learns the new ones at the next
// look-up by key (a linear pass), so filling at the end and looking up stays constant per item.
// Clear keeps the hash: a slot counts only while the item at its position has its key, and
// slots of keys gone are dropped once they outnumber the items. A list emptied and filled again
// in the order it had (a grid refreshed) takes each key at its old position without a look-up:
// the keys of the last filling are kept in order, and while the new one follows them, a key at
// its old position cannot be in the list yet and its slot already names that position.
#include "platform/com/comerror.h"
#include "platform/com/variant.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace common {

template <class T>
class KeyedCollection {
public:
    KeyedCollection() = default;
    explicit KeyedCollection(QString errorSource) : m_source(std::move(errorSource)) {}

    struct Entry {
        QString key; // as given; empty for an item without a key
        T value;
        QString folded; // the key case-folded once, so a look-up folds only the key it is given
    };

    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // Appends the item under Key (empty: no key).
    void Add(T item, const QString& Key = QString()) { insertAt(m_entries.size(), std::move(item), Key); }
    // Inserts the item before the 1-based position Before (1 to Count).
    void AddBefore(T item, const QString& Key, int32_t Before)
    {
        checkPosition(Before);
        insertAt(static_cast<size_t>(Before - 1), std::move(item), Key);
    }
    // Inserts the item after the 1-based position After (1 to Count).
    void AddAfter(T item, const QString& Key, int32_t After)
    {
        checkPosition(After);
        insertAt(static_cast<size_t>(After), std::move(item), Key);
    }

    bool Contains(const QString& Key) const { return Find(Key) != nullptr; }
    // The item of that key, or null: one look-up where Contains and Item would take two.
    const T* Find(const QString& Key) const
    {
        if (Key.isEmpty())
            return nullptr;
        if (m_shifted)
            renumber();
        const QString f = fold(Key);
        const auto it = m_index.constFind(f);
        if (it == m_index.constEnd() || !liveAt(*it, f))
            return nullptr;
        return &m_entries[*it].value;
    }

    // The item under Key, or the one Make gives, added at the end under that key: one look-up
    // where Find and Add would take two. Returns the item and whether it was added. Key must not
    // be empty.
    template <class Make>
    std::pair<const T*, bool> FindOrAdd(const QString& Key, Make&& make)
    {
        if (Key.isEmpty())
            com::raiseVb(com::vbeInvalidCall, m_source);
        if (m_shifted)
            renumber();
        const QString f = fold(Key);
        const size_t n = m_entries.size();
        if (m_followed == n && n < m_lastKeys.size() && m_lastKeys[n] == f) {
            m_entries.push_back(Entry{Key, make(), f});
            ++m_followed;
            return {&m_entries.back().value, true};
        }
        const qsizetype had = m_index.size();
        size_t& slot = m_index[f];
        const bool fresh = m_index.size() != had;
        if (!fresh && liveAt(slot, f))
            return {&m_entries[slot].value, false};
        try {
            m_entries.push_back(Entry{Key, make(), f});
        } catch (...) {
            if (fresh)
                m_index.remove(f);
            throw;
        }
        slot = n;
        m_followed = kNotFollowing;
        return {&m_entries.back().value, true};
    }

    const T& Item(int32_t position) const
    {
        checkPosition(position);
        return m_entries[static_cast<size_t>(position - 1)].value;
    }
    const T& Item(const QString& Key) const { return m_entries[indexOfKey(Key)].value; }
    // A text is a key, a number a 1-based position; anything else is a type mismatch.
    const T& Item(const com::Variant& Index) const { return m_entries[indexOf(Index)].value; }

    // The key an item was added under ("" for none).
    const QString& KeyAt(int32_t position) const
    {
        checkPosition(position);
        return m_entries[static_cast<size_t>(position - 1)].key;
    }
    // 1-based position of the key; raises 5 when it is not present.
    int32_t PositionOf(const QString& Key) const { return static_cast<int32_t>(indexOfKey(Key)) + 1; }

    void Remove(int32_t position)
    {
        checkPosition(position);
        eraseAt(static_cast<size_t>(position - 1));
    }
    void Remove(const QString& Key) { eraseAt(indexOfKey(Key)); }
    void Remove(const com::Variant& Index) { eraseAt(indexOf(Index)); }

    void Clear()
    {
        const auto had = static_cast<qsizetype>(m_entries.size());
        m_lastKeys.clear();
        if (m_index.size() > 2 * had + 1024) {
            m_index.clear();
        } else if (!m_shifted) {
            // Every slot names its item's position exactly: the order can be followed next time.
            m_lastKeys.reserve(m_entries.size());
            for (auto& e : m_entries)
                m_lastKeys.push_back(std::move(e.folded));
        }
        m_entries.clear();
        m_shifted = false;
        m_followed = 0;
    }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    // Values in order (what a For Each over the collection yields).
    std::vector<T> Values() const
    {
        std::vector<T> out;
        out.reserve(m_entries.size());
        for (const auto& e : m_entries)
            out.push_back(e.value);
        return out;
    }

private:
    static constexpr size_t kNotFollowing = static_cast<size_t>(-1);
    static QString fold(const QString& k) { return k.toCaseFolded(); }
    // Whether a slot's position holds its key now (positions must be current).
    bool liveAt(size_t position, const QString& folded) const
    {
        return position < m_entries.size() && m_entries[position].folded == folded;
    }

    void checkPosition(int32_t position) const
    {
        if (position < 1 || position > Count())
            com::raiseVb(com::vbeSubscript, m_source);
    }
    size_t indexOfKey(const QString& Key) const
    {
        if (Key.isEmpty())
            com::raiseVb(com::vbeInvalidCall, m_source);
        if (m_shifted)
            renumber();
        const QString f = fold(Key);
        const auto it = m_index.constFind(f);
        if (it == m_index.constEnd() || !liveAt(*it, f))
            com::raiseVb(com::vbeInvalidCall, m_source);
        return *it;
    }
    // Puts every keyed item's current position into the hash.
    void renumber() const
    {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (!m_entries[i].key.isEmpty())
                m_index[m_entries[i].folded] = i;
        m_shifted = false;
    }
    size_t indexOf(const com::Variant& Index) const
    {
        if (Index.isString())
            return indexOfKey(Index.stringValue());
        if (Index.isNumber()) {
            const int32_t position = com::CLng(Index);
            checkPosition(position);
            return static_cast<size_t>(position - 1);
        }
        com::raiseVb(com::vbeTypeMismatch, m_source);
    }
    void insertAt(size_t at, T item, const QString& Key)
    {
        QString folded;
        if (!Key.isEmpty()) {
            if (m_shifted)
                renumber();
            folded = fold(Key);
            const auto it = m_index.constFind(folded);
            if (it != m_index.constEnd() && liveAt(*it, folded))
                com::raiseVb(com::vbeKeyExists, m_source);
        }
        m_followed = kNotFollowing;
        const bool atEnd = at == m_entries.size();
        m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{Key, std::move(item), folded});
        if (!folded.isEmpty())
            m_index.insert(folded, at);
        if (!atEnd)
            m_shifted = true;
    }
    void eraseAt(size_t i)
    {
        m_followed = kNotFollowing;
        if (!m_entries[i].key.isEmpty())
            m_index.remove(m_entries[i].folded);
        if (i + 1 != m_entries.size())
            m_shifted = true;
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
    }

    std::vector<Entry> m_entries;
    // Folded key -> 0-based position; the positions are behind while m_shifted is set.
    mutable QHash<QString, size_t> m_index;
    std::vector<QString> m_lastKeys; // folded keys of the last filling, in order
    size_t m_followed = kNotFollowing; // items that follow m_lastKeys from the start
    mutable bool m_shifted = false;
    QString m_source;
};

} // namespace common
