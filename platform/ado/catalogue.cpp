/*
 * Keeps each stored query once in a deque and finds it by position through two hashes, one keyed
 * by the name as registered and one by its case-folded form; add() keeps the three in step and
 * moves the revision on, and find() tries the exact spelling before folding.
 */
#include "platform/ado/catalogue.h"

namespace ado {

QueryCatalogue& QueryCatalogue::instance()
{
    static QueryCatalogue catalogue;
    return catalogue;
}

void QueryCatalogue::add(StoredQuery query)
{
    const QString key = query.name.toCaseFolded();
    ++m_revision;
    if (auto it = m_index.constFind(key); it != m_index.constEnd()) {
        const qsizetype pos = *it;
        // The old spelling must go before the entry is overwritten, or it would stay in m_exact
        // beside the new one.
        m_exact.remove(m_queries[static_cast<size_t>(pos)].name);
        m_exact.insert(query.name, pos);
        m_queries[static_cast<size_t>(pos)] = std::move(query);
        return;
    }
    m_index.insert(key, static_cast<qsizetype>(m_queries.size()));
    m_exact.insert(query.name, static_cast<qsizetype>(m_queries.size()));
    m_queries.push_back(std::move(query));
}

const StoredQuery* QueryCatalogue::find(const QString& name) const
{
    if (auto e = m_exact.constFind(name); e != m_exact.constEnd())
        return &m_queries[static_cast<size_t>(*e)];
    auto it = m_index.constFind(name.toCaseFolded());
    return it == m_index.constEnd() ? nullptr : &m_queries[static_cast<size_t>(*it)];
}

std::vector<QString> QueryCatalogue::names() const
{
    std::vector<QString> out;
    out.reserve(m_queries.size());
    for (const auto& q : m_queries)
        out.push_back(q.name);
    return out;
}

} // namespace ado
