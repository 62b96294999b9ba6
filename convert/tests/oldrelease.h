#pragma once
// Databases of the two earlier releases, described in code and written as Jet files with the
// fixture writer: release 3.09 (Properties, Groups, EventTypes, Names_, Events) and release 4.00
// (the T_ tables of its schema). Each starts with its tables empty but for the Version row.
#include "platform/ado/tests/jetfixturewriter.h"
#include "platform/com/variant.h"

#include <QString>
#include <initializer_list>

namespace converttest {

class OldDatabase {
public:
    // Version: the Version row's value (Null for a null value, Empty for no row at all).
    static OldDatabase release309(jetfixture::JetVersion version = jetfixture::JetVersion::Jet3,
                                  bool backColor = true, const com::Variant& Version = com::Variant("Perrine"));
    static OldDatabase release400(const com::Variant& Version = com::Variant("Osprey"));

    // Appends a row to a table, values in the table's column order.
    OldDatabase& row(const QString& table, std::initializer_list<com::Variant> values);
    // Drops a table (a file that lacks it).
    OldDatabase& without(const QString& table);
    void write(const QString& path) const;

    jetfixture::Database db;
};

// An OLE date of a civil date and time.
double ole(int y, int mo, int d, int h = 0, int mi = 0);
com::Variant date(int y, int mo, int d, int h = 0, int mi = 0);

} // namespace converttest
