/*
 * Answers lookups from an in-memory list and sends changes to stored procedures before touching
 * that list. Item, Count and NewEnum never reach the database, so they find nothing until Query or
 * Add has filled the list. Query, Add and Remove need a live Root, because its commands carry them
 * out. Lookups by name, additions and removals all share one case-insensitive search.
 */
#include "data/Properties.h"

#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

namespace PelmoraData {

namespace {

ado::ParameterPtr textParameter(const ado::Command& cmd, const QString& name, const QString& text)
{
    // The size is the text's length, so "abc" gives 3; Add sends an empty value by another route,
    // since the size here would be 0.
    return cmd.CreateParameter(name, ado::DataType::adBSTR, ado::adParamInput, static_cast<int>(text.size()),
                               com::Variant(text));
}

} // namespace

void Properties::Init(const std::shared_ptr<PelmoraData::Root>& root)
{
    // Held weakly because Root owns this object through a shared pointer; a strong reference back
    // would keep both alive for good.
    m_root = root;
}

std::shared_ptr<PelmoraData::Root> Properties::requireRoot() const
{
    auto root = m_root.lock();
    if (!root)
        com::raiseVb(com::vbeObjectNotSet, kLibraryTitle);
    return root;
}

int Properties::indexOf(const QString& name) const
{
    for (size_t i = 0; i < m_cache.size(); ++i)
        if (m_cache[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    // Callers must test for -1 before they turn the result into a vector index.
    return -1;
}

QString Properties::Item(const com::Variant& vntIndexKey) const
{
    if (vntIndexKey.isString()) {
        const int i = indexOf(vntIndexKey.stringValue());
        if (i < 0)
            com::raiseVb(com::vbeInvalidCall);
        return m_cache[static_cast<size_t>(i)].second;
    }
    if (!vntIndexKey.isNumber())
        com::raiseVb(com::vbeInvalidCall);
    const int32_t position = com::CLng(vntIndexKey);
    // With three entries, positions 1 to 3 are valid and 3 reads m_cache[2]; 0 and 4 raise.
    if (position < 1 || position > Count())
        com::raiseVb(com::vbeInvalidCall);
    return m_cache[static_cast<size_t>(position - 1)].second;
}

QStringList Properties::NewEnum() const
{
    QStringList values;
    for (const auto& entry : m_cache)
        values << entry.second;
    return values;
}

void Properties::Query()
{
    auto root = requireRoot();
    std::vector<std::pair<QString, QString>> loaded;
    ado::RecordsetPtr rs = root->Command(QStringLiteral("spPropertyQueryAll"))->Execute();
    while (!rs->isEOF()) {
        const com::Variant value = (*rs)(QStringLiteral("Value"));
        // Names are unique in the table, so no entry replaces another.
        loaded.emplace_back(com::CStr((*rs)(QStringLiteral("Name"))), value.isNull() ? QString() : com::CStr(value));
        rs->MoveNext();
    }
    rs->Close();
    m_cache = std::move(loaded);
}

void Properties::Add(const QString& Name, const QString& Value)
{
    auto root = requireRoot();
    ado::CommandPtr unset = root->Command(QStringLiteral("spPropertyUnset"));
    unset->parameters().Append(textParameter(*unset, QStringLiteral("OldName"), Name));
    unset->Execute();

    ado::CommandPtr add = root->Command(QStringLiteral("spPropertyAdd"));
    add->parameters().Append(textParameter(*add, QStringLiteral("PropName"), Name));
    // ADO wants a size above zero for variable-length text, even when the value is Null.
    if (Value.isEmpty())
        add->parameters().Append(add->CreateParameter(QStringLiteral("PropValue"), ado::DataType::adBSTR,
                                                      ado::adParamInput, 1, com::Variant::null()));
    else
        add->parameters().Append(textParameter(*add, QStringLiteral("PropValue"), Value));
    add->Execute();

    // A known name is erased and appended again, so it moves to the end: adding a to the list a, b
    // gives b, a.
    const int i = indexOf(Name);
    if (i >= 0)
        m_cache.erase(m_cache.begin() + i);
    m_cache.emplace_back(Name, Value);
}

void Properties::Remove(const QString& Name)
{
    auto root = requireRoot();
    ado::CommandPtr unset = root->Command(QStringLiteral("spPropertyUnset"));
    unset->parameters().Append(textParameter(*unset, QStringLiteral("OldName"), Name));
    unset->Execute();
    const int i = indexOf(Name);
    if (i >= 0)
        m_cache.erase(m_cache.begin() + i);
}

} // namespace PelmoraData
