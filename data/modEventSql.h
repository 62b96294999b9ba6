#pragma once
// Private to the activity classes (Events, Clusters): stored-query calls whose parameters may be
// dates and missing values besides numbers and texts. A text goes with its length as its size
// (1 for an empty text); a missing value with size 1.
// Also the reading of one stored activity, which they all need.
#include "data/Root.h"
#include "data/modCollections.h"
#include "platform/ado/ado.h"
#include "platform/com/oledate.h"
#include "platform/com/variant.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace PelmoraData::eventsql {

struct Param {
    com::Variant value;
    ado::DataType type;

    static Param number(int32_t v) { return {com::Variant(v), ado::DataType::adInteger}; }
    static Param nullNumber() { return {com::Variant::null(), ado::DataType::adInteger}; }
    static Param date(double d) { return {com::Variant(com::OleDate{d}), ado::DataType::adDate}; }
    static Param text(const QString& s) { return {com::Variant(s), ado::DataType::adVarWChar}; }
    static Param nullText() { return {com::Variant::null(), ado::DataType::adVarWChar}; }
};

inline ado::CommandPtr command(Root& root, const QString& name, std::initializer_list<Param> params)
{
    ado::CommandPtr cmd = root.Command(name);
    for (const Param& p : params) {
        int size = 0;
        if (p.type == ado::DataType::adVarWChar)
            size = p.value.isString() ? std::max(1, static_cast<int>(p.value.stringValue().size())) : 1;
        cmd->parameters().Append(cmd->CreateParameter(QString(), p.type, ado::adParamInput, size, p.value));
    }
    return cmd;
}

// A row-returning query, open on its first row.
inline ado::RecordsetPtr open(Root& root, const QString& name, std::initializer_list<Param> params)
{
    return command(root, name, params)->Execute();
}

// An action query; the number of rows it touched.
inline int32_t run(Root& root, const QString& name, std::initializer_list<Param> params)
{
    int32_t affected = 0;
    ado::RecordsetPtr rs = command(root, name, params)->Execute(&affected);
    if (rs && rs->State() == ado::adStateOpen)
        rs->Close();
    return affected;
}

// A date field as an OLE date; a missing date reads 0.
inline double fieldDate(const ado::Field& field)
{
    const com::Variant& v = field.Value();
    if (v.isDate())
        return v.dateValue();
    return v.isNull() ? 0.0 : com::CDate(v);
}
inline double fieldDate(const ado::Fields& f, const QString& name)
{
    return fieldDate(f.Item(name));
}

// The stored values of one activity.
struct EventRow {
    int32_t nameId = 0;
    int32_t typeId = 0;
    double start = 0;
    double stop = 0;
    QString text;
};

// The activity ID as stored, its rows closed; nothing when there is no such activity.
inline std::optional<EventRow> readEvent(Root& root, int32_t ID)
{
    ado::RecordsetPtr rs = open(root, QStringLiteral("spEventQueryByID"), {Param::number(ID)});
    if (rs->isEOF()) {
        rs->Close();
        return std::nullopt;
    }
    const ado::Fields& f = rs->fields();
    EventRow row;
    row.nameId = FieldLong(f, QStringLiteral("EvtName"));
    row.typeId = FieldLong(f, QStringLiteral("EvtType"));
    row.start = fieldDate(f, QStringLiteral("EvtStart"));
    row.stop = fieldDate(f, QStringLiteral("EvtStop"));
    row.text = FieldString(f, QStringLiteral("EvtText"));
    rs->Close();
    return row;
}

} // namespace PelmoraData::eventsql
