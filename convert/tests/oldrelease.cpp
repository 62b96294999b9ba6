/*
 * Builds the old databases in memory as a list of tables with typed columns, which tests fill and
 * then write out as a file. A release function lays down the schema and, unless told otherwise,
 * the Version row; row and without then change the tables and return the object, so calls can be
 * chained. Values are matched to columns by position alone, so the order of the columns below is
 * part of what the tests rely on. Nothing reaches the disk until write is called.
 */
#include "convert/tests/oldrelease.h"

#include "platform/com/oledate.h"

#include <stdexcept>

namespace converttest {

using jetfixture::Column;
using jetfixture::ColumnType;
using jetfixture::Table;

namespace {

Column text(const char* name, int size = 50)
{
    return Column{QString::fromLatin1(name), ColumnType::Text, size};
}
// Only text columns carry a size; the number and date columns pass 0.
Column number(const char* name)
{
    return Column{QString::fromLatin1(name), ColumnType::Long, 0};
}
Column when(const char* name)
{
    return Column{QString::fromLatin1(name), ColumnType::DateTime, 0};
}

Table table(const char* name, std::vector<Column> columns)
{
    return Table{QString::fromLatin1(name), std::move(columns), {}};
}

} // namespace

// Fields of the civil time that are not set here, such as the seconds, keep their defaults.
double ole(int y, int mo, int d, int h, int mi)
{
    com::CivilDateTime c;
    c.year = y;
    c.month = mo;
    c.day = d;
    c.hour = h;
    c.minute = mi;
    return com::oleFromCivil(c);
}

com::Variant date(int y, int mo, int d, int h, int mi)
{
    return com::Variant(com::OleDate{ole(y, mo, d, h, mi)});
}

OldDatabase OldDatabase::release309(jetfixture::JetVersion version, bool backColor, const com::Variant& Version)
{
    OldDatabase o;
    o.db.version = version;
    // BackColor goes in before Permissions, not at the end. A Names_ row thus takes seven values
    // with it and six without, and the last two shift by one place.
    std::vector<Column> names{number("NameID"), text("Name"), number("GroupID"), number("LogonNumber")};
    if (backColor)
        names.push_back(number("BackColor"));
    names.push_back(number("Permissions"));
    names.push_back(number("Pos"));
    o.db.tables = {
        table("Properties", {text("Name"), text("Value", 255)}),
        table("Groups", {number("GroupID"), text("Name"), number("Prio")}),
        table("EventTypes", {number("TypeID"), text("Name"), number("GroupID"), number("Color"), number("Prio")}),
        table("Names_", names),
        table("Events", {number("EventID"), number("NameID"), number("TypeID"), when("Start"), when("Stop"),
                         text("Description", 255), number("ExchangeAppID"), text("ExchangeMsgID", 255),
                         number("ExchangeMonitorCommand"), text("ExchangeMonitorUUID", 50)}),
    };
    // The tables must be in place first, since row looks the name up among them. Empty is the only
    // value that leaves the row out.
    if (!Version.isEmpty())
        o.row(QStringLiteral("Properties"), {"Version", Version});
    return o;
}

OldDatabase OldDatabase::release400(const com::Variant& Version)
{
    OldDatabase o;
    o.db.version = jetfixture::JetVersion::Jet4;
    o.db.tables = {
        table("T_Properties", {text("Name"), text("Value", 255)}),
        table("T_Groups", {number("GroupID"), text("GroupText"), number("GroupOwner"), number("GroupPos")}),
        table("T_Types", {number("TypeID"), text("TypeText"), number("TypeColor"), number("TypeOwner")}),
        table("T_MapTypes", {number("TypeID"), number("GroupID"), number("Pos")}),
        table("T_Names", {number("NameID"), text("NameText", 255), number("NameColor"), number("NameOwner")}),
        table("T_MapNames", {number("NameID"), number("GroupID"), number("Pos")}),
        table("T_Events", {number("EvtID"), text("EvtText", 255), number("EvtType"), number("EvtName"),
                           when("EvtStart"), when("EvtStop"), number("EvtCluster")}),
        table("T_Recurring",
              {number("RecurEvent"), number("RecurType"), number("RecurInst"), number("RecurIval"), number("RecurParm")}),
        table("T_Users", {number("UserID"), text("UserName", 255), number("UserSession"), number("NameID")}),
        table("T_SyncTypes", {number("SyncType"), number("SyncState"), text("SyncForeign", 255),
                              text("SyncExtraS", 255), number("SyncExtraN")}),
        table("T_SyncNames", {number("SyncName"), number("SyncState"), text("SyncForeign", 255),
                              text("SyncExtraS", 255), number("SyncExtraN")}),
    };
    if (!Version.isEmpty())
        o.row(QStringLiteral("T_Properties"), {"Version", Version});
    return o;
}

// Looks for the exact name, case included, so each release needs its own names: "T_Groups" here is
// not "Groups".
OldDatabase& OldDatabase::row(const QString& name, std::initializer_list<com::Variant> values)
{
    for (Table& t : db.tables)
        if (t.name == name) {
            // A row of the wrong width throws before anything is added, so a slip in a test shows
            // at once instead of as a misplaced value in the file.
            if (values.size() != t.columns.size())
                throw std::invalid_argument("row of the wrong width for " + name.toStdString());
            t.rows.emplace_back(values);
            return *this;
        }
    throw std::invalid_argument("no table " + name.toStdString());
}

OldDatabase& OldDatabase::without(const QString& name)
{
    // An unknown name is no error here, unlike in row. After a table is dropped, a later row call
    // for it throws.
    std::erase_if(db.tables, [&](const Table& t) { return t.name == name; });
    return *this;
}

void OldDatabase::write(const QString& path) const
{
    jetfixture::writeJetFile(path, db);
}

} // namespace converttest
