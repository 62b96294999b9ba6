#pragma once
// PropertyBag: the host's named-value store of a control's design-time properties. A control
// writes one key at a time with a default and the bag leaves out a value equal to that default
// (removing an older one); it reads every key with a default and gets the default for a key
// that is absent. Values are variants; fonts and pictures are held as objects.
// Two values are equal when both are numbers of the same value (whatever their width), both the
// same object, two fonts with the same attributes, two missing objects, or equal variants.
// For tests, a key can be made to fail on reading or writing (error 380).
#include "platform/com/variant.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace VarnettaLib::host {

class PropertyBag {
public:
    com::Variant ReadProperty(const QString& Name, const com::Variant& DefaultValue = com::Variant()) const;
    void WriteProperty(const QString& Name, const com::Variant& Value, const com::Variant& DefaultValue = com::Variant());

    bool Contains(const QString& Name) const;
    // Keys in the order first written.
    QStringList Names() const;
    void Clear() { m_values.clear(); }
    // Stores a value as it is, without the default rule (what a form file or a test hands in).
    void Put(const QString& Name, const com::Variant& Value);

    // Fault injection: reading or writing this key raises 380.
    void FailOn(const QString& Name) { m_failing.insert(Name); }

    static bool sameValue(const com::Variant& a, const com::Variant& b);

private:
    int find(const QString& Name) const;
    std::vector<std::pair<QString, com::Variant>> m_values;
    QSet<QString> m_failing;
};

} // namespace VarnettaLib::host
