/*
 * Keeps named values in a list in the order of first writing and finds them by a linear search
 * that ignores case. WriteProperty compares a value with its default through sameValue and either
 * drops the key or stores it with Put; ReadProperty falls back to the caller's default.
 */
#include "timegrid/host/propertybag.h"

#include "interfaces/FontObject.h"
#include "timegrid/vbnumeric.h"

namespace VarnettaLib::host {

namespace {
bool sameFont(const TravinLib::FontObject& a, const TravinLib::FontObject& b)
{
    return a.Name() == b.Name() && a.Size() == b.Size() && a.Bold() == b.Bold() && a.Italic() == b.Italic() &&
           a.Underline() == b.Underline() && a.Strikethrough() == b.Strikethrough();
}
} // namespace

bool PropertyBag::sameValue(const com::Variant& a, const com::Variant& b)
{
    // Compared as doubles, so an Integer 2 equals a Long 2 and a default of another width still
    // counts as the default.
    if (a.isNumber() && b.isNumber())
        return com::CDbl(a) == com::CDbl(b);
    if (a.isObject() && b.isObject()) {
        const com::ObjectPtr x = a.objectValue(), y = b.objectValue();
        if (x == y)
            return true;
        const auto fx = std::dynamic_pointer_cast<TravinLib::FontObject>(x);
        const auto fy = std::dynamic_pointer_cast<TravinLib::FontObject>(y);
        // The casts give null for a missing object or one that is no font, so such a pair is
        // unequal unless both pointers were the same.
        return fx && fy && sameFont(*fx, *fy);
    }
    return a == b;
}

int PropertyBag::find(const QString& Name) const
{
    for (size_t i = 0; i < m_values.size(); ++i)
        if (m_values[i].first.compare(Name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

com::Variant PropertyBag::ReadProperty(const QString& Name, const com::Variant& DefaultValue) const
{
    if (m_failing.contains(Name))
        raiseInvalidPropertyValue();
    const int i = find(Name);
    return i < 0 ? DefaultValue : m_values[static_cast<size_t>(i)].second;
}

void PropertyBag::WriteProperty(const QString& Name, const com::Variant& Value, const com::Variant& DefaultValue)
{
    if (m_failing.contains(Name))
        raiseInvalidPropertyValue();
    const int i = find(Name);
    if (sameValue(Value, DefaultValue)) {
        // An older value must go too, or the next read would return it instead of the default.
        if (i >= 0)
            m_values.erase(m_values.begin() + i);
        return;
    }
    Put(Name, Value);
}

void PropertyBag::Put(const QString& Name, const com::Variant& Value)
{
    const int i = find(Name);
    // Overwriting in place keeps the key's position in Names and the spelling it was first written
    // with.
    if (i >= 0)
        m_values[static_cast<size_t>(i)].second = Value;
    else
        m_values.emplace_back(Name, Value);
}

bool PropertyBag::Contains(const QString& Name) const { return find(Name) >= 0; }

QStringList PropertyBag::Names() const
{
    QStringList out;
    for (const auto& v : m_values)
        out << v.first;
    return out;
}

} // namespace VarnettaLib::host
