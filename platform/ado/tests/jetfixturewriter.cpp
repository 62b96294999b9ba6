/*
 * Builds a small Jet 3 or Jet 4 database image in memory from a plain description of tables and
 * rows, then returns it as bytes or writes it to a path. Writer keeps the file as a list of
 * equally sized pages, where a page's index is its page number in the file. Definition pages are
 * reserved first, rows are then encoded and packed onto data pages, and the usage maps,
 * definitions and header are filled in last, because they record what the earlier steps produced.
 * Input that the format or this writer cannot hold ends in an exception that names the table or
 * column.
 */
#include "platform/ado/tests/jetfixturewriter.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>
#include <stdexcept>

namespace jetfixture {

namespace {

// Column type codes of a table definition.
constexpr uint8_t kBool = 0x01, kByte = 0x02, kInt = 0x03, kLong = 0x04, kDouble = 0x07, kDate = 0x08,
                  kText = 0x0A, kOle = 0x0B, kMemo = 0x0C;
constexpr uint8_t kFlagFixed = 0x01, kFlagNullable = 0x02;
constexpr uint16_t kGeneralSortOrder = 0x409;
constexpr uint16_t kCodePage1252 = 1252;
constexpr int kMaxRowsPerPage = 255; // a row's number in a page pointer is one byte
// Stored as the Flags value of the catalog's own row; the tables of the description get 0 there.
constexpr uint32_t kSystemObject = 0x80000002u;
constexpr int kCatalogPage = 2;
constexpr int kMemoHeader = 12;

// Input errors leave through here as std::invalid_argument, while writeJetFile reports a failed
// write as std::runtime_error, so a caller can tell the two apart.
[[noreturn]] void fail(const QString& text)
{
    throw std::invalid_argument(text.toStdString());
}

// Overwrites bytes that must already be in the array, low byte first: 0x409 is stored as 09 04.
// Higher bits of v are dropped without a check, so callers keep values within 16 bits.
void put16(QByteArray& b, int at, uint32_t v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char((v >> 8) & 0xff);
}

void put32(QByteArray& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

int get16(const QByteArray& b, int at)
{
    // The casts to uint8_t matter where char is signed: a byte of 0xF0 would otherwise widen to a
    // negative number and spoil the offset.
    return uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8);
}

// Unlike put16, this grows the array, which suits rows and text whose length is not known
// beforehand.
void append16(QByteArray& b, uint32_t v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

// The header area of page 0 is RC4-encrypted with a fixed key; the same call decrypts.
void rc4HeaderArea(QByteArray& page, int length)
{
    const uint8_t key[4] = {0xc7, 0xda, 0x39, 0x6b};
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uint8_t(i);
    // Key schedule: the four key bytes are used in rotation to shuffle the table s, which depends
    // on the key alone.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        // The encrypted area starts at byte 0x18, so with a length of 128 it ends at 0x97. The
        // fields before it stay readable without the key.
        page[0x18 + n] = char(uint8_t(page[0x18 + n]) ^ s[(s[i] + s[j]) & 0xff]);
    }
}

// Code page 1252: Latin-1 but for 0x80-0x9F, which hold these characters (0 where unused).
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Returns false at the first character that has no byte in the code page, leaving in out what was
// converted up to there. The euro sign U+20AC is entry 0 and becomes 0x80; U+201C is entry 19 and
// becomes 0x93. The control characters U+0080 to U+009F are refused, as neither the direct range
// nor the table has them.
bool toCp1252(const QString& s, QByteArray& out)
{
    out.clear();
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32 && found < 0; ++i)
            if (kCp1252High[i] && kCp1252High[i] == u)
                found = i;
        if (found < 0)
            return false;
        out.append(char(0x80 + found));
    }
    return true;
}

// One column as the row and definition writers need it. fixedOffset has meaning only for fixed
// columns and varIndex only for variable ones; the definition stores 0 for the varIndex of a fixed
// column.
struct ColDef {
    QString name;
    uint8_t type = kLong;
    int number = 0;      // position in the table, also its null-mask bit
    bool fixed = true;
    int fixedOffset = 0; // within the fixed area
    int varIndex = 0;    // position among the variable columns
    int length = 0;      // bytes (Text: the most characters in the file's encoding)
};

// Filled in stages: define() sets the columns and sizes, run() the definition page, addRow() the
// data pages and row count, and writeUsageMaps() the two map rows. writeDefinition() reads the
// result, so it has to come after the others.
struct TableDef {
    QString name;
    bool system = false;
    std::vector<ColDef> cols;
    int fixedSize = 0;
    int varCount = 0;
    int tdefPage = 0;
    std::vector<int> dataPages;
    int rows = 0;
    int usedMapRow = 0;
    int freeMapRow = 0;
};

// Zero and -1 differ: a Yes/No column is fixed but takes no bytes, while -1 marks a type kept in
// the variable part of the row. define() tests for size >= 0 for this reason.
int fixedSizeOf(uint8_t type)
{
    switch (type) {
    case kBool: return 0;
    case kByte: return 1;
    case kInt: return 2;
    case kLong: return 4;
    case kDouble:
    case kDate: return 8;
    default: return -1;
    }
}

// Holds the state of one file being built. It keeps a reference to the description, which must
// outlive it, and is used for a single run(), since m_lvalPage is not reset there.
class Writer {
public:
    explicit Writer(const Database& db)
        : m_db(db), m_jet4(db.version == JetVersion::Jet4), m_pg(pageSize(db.version)), m_rco(m_jet4 ? 12 : 8)
    {
    }

    QByteArray run()
    {
        // Page 0 is for the header, page 1 for the usage maps and page 2 for the catalog's
        // definition. They stay blank until the end, but their numbers must be taken before other
        // pages are appended.
        m_pages.assign(3, QByteArray(m_pg, 0));
        TableDef catalog = define(QStringLiteral("MSysObjects"),
                                  {{QStringLiteral("Id"), ColumnType::Long, 0},
                                   {QStringLiteral("ParentId"), ColumnType::Long, 0},
                                   {QStringLiteral("Name"), ColumnType::Text, 255},
                                   {QStringLiteral("Type"), ColumnType::Integer, 0},
                                   {QStringLiteral("Flags"), ColumnType::Long, 0}});
        // The properties column is long binary data; every row here leaves it Null.
        ColDef props;
        props.name = QStringLiteral("LvProp");
        props.type = kOle;
        // Number and varIndex continue from what define() assigned, so this column is number 5 and
        // the second variable one, after Name. It is added by hand because define() offers no
        // column type for long binary data.
        props.number = int(catalog.cols.size());
        props.fixed = false;
        props.varIndex = catalog.varCount++;
        catalog.cols.push_back(props);
        catalog.system = true;
        catalog.tdefPage = kCatalogPage;

        std::vector<TableDef> tables;
        for (const Table& t : m_db.tables) {
            tables.push_back(define(t.name, t.columns));
            // The definition page is reserved before any row is written, because both the table's
            // catalog row and the header of its data pages store this number.
            tables.back().tdefPage = int(m_pages.size());
            m_pages.emplace_back(m_pg, 0);
        }
        // The catalog's rows: itself (a system table), then each table.
        addRow(catalog, {com::Variant(int32_t(kCatalogPage)), com::Variant(int32_t(0x0F000001)),
                         com::Variant(QStringLiteral("MSysObjects")), com::Variant(int16_t(1)),
                         com::Variant(int32_t(kSystemObject)), com::Variant::null()},
               QStringLiteral("MSysObjects"));
        for (const TableDef& t : tables)
            addRow(catalog, {com::Variant(int32_t(t.tdefPage)), com::Variant(int32_t(0x0F000001)),
                             com::Variant(t.name), com::Variant(int16_t(1)), com::Variant(int32_t(0)),
                             com::Variant::null()},
                   QStringLiteral("MSysObjects"));
        // tables was filled in the order of m_db.tables, so one index serves both.
        for (size_t i = 0; i < tables.size(); ++i)
            for (const auto& row : m_db.tables[i].rows)
                addRow(tables[i], row, m_db.tables[i].name);

        // A usage map has a bit for each page of the file, so the page list must be complete by
        // now. The definitions follow because they point to the rows where the maps were placed.
        // None of these steps adds a page.
        writeUsageMaps(catalog);
        for (TableDef& t : tables)
            writeUsageMaps(t);
        writeDefinition(catalog);
        for (const TableDef& t : tables)
            writeDefinition(t);
        writeHeader();

        QByteArray file;
        file.reserve(qsizetype(m_pages.size()) * m_pg);
        for (const auto& p : m_pages)
            file.append(p);
        return file;
    }

private:
    // Turns the described columns into a layout: fixed columns get consecutive byte offsets,
    // variable ones consecutive indexes. The order of the columns is kept, and the caller sets the
    // definition page.
    TableDef define(const QString& name, const std::vector<Column>& columns)
    {
        TableDef t;
        t.name = name;
        if (columns.empty())
            fail(QStringLiteral("Table %1 has no columns").arg(name));
        // A Jet 3 row stores its column count in one byte; the same limit is applied to Jet 4.
        if (columns.size() > 255)
            fail(QStringLiteral("Table %1 has more columns than a row can count").arg(name));
        for (const Column& c : columns) {
            ColDef d;
            d.name = c.name;
            d.number = int(t.cols.size());
            switch (c.type) {
            case ColumnType::YesNo: d.type = kBool; break;
            case ColumnType::Byte: d.type = kByte; break;
            case ColumnType::Integer: d.type = kInt; break;
            case ColumnType::Long: d.type = kLong; break;
            case ColumnType::Double: d.type = kDouble; break;
            case ColumnType::DateTime: d.type = kDate; break;
            case ColumnType::Text: d.type = kText; break;
            case ColumnType::Memo: d.type = kMemo; break;
            }
            const int size = fixedSizeOf(d.type);
            if (size >= 0) {
                d.fixed = true;
                // Long, Yes/No and Integer get the offsets 0, 4 and 4, and fixedSize ends at 6:
                // the Yes/No column takes no room, so it shares its offset with the next one.
                d.fixedOffset = t.fixedSize;
                d.length = size;
                t.fixedSize += size;
            } else {
                d.fixed = false;
                d.varIndex = t.varCount++;
                if (d.type == kText) {
                    if (c.size < 1 || c.size > 255)
                        fail(QStringLiteral("Text column %1.%2 needs a size of 1 to 255").arg(name, c.name));
                    // Jet 4 counts two bytes a character, so a size of 50 gives 100, even if the
                    // text is later stored compressed.
                    d.length = m_jet4 ? 2 * c.size : c.size;
                }
            }
            t.cols.push_back(d);
        }
        return t;
    }

    // Text as the file stores it: Jet 3 in code page 1252; Jet 4 compressed when every character
    // is below 256 (and, for a memo, when it has at most 1024 characters), else UCS-2.
    QByteArray encodeText(const QString& s, bool memo, const QString& where) const
    {
        QByteArray out;
        if (!m_jet4) {
            if (!toCp1252(s, out))
                fail(QStringLiteral("%1: \"%2\" cannot be written in code page 1252").arg(where, s));
            return out;
        }
        // An empty string gets no marker and is stored as zero bytes. With compression on, a short
        // "Été" becomes FF FE C9 74 E9, while a euro sign is above 0xFF and is stored as AC 20.
        // One unsuitable character, zero included, puts the whole string in two-byte form.
        bool compressible = m_db.compressText && !s.isEmpty() && (!memo || s.size() <= 1024);
        for (QChar c : s)
            if (c.unicode() == 0 || c.unicode() > 0xFF)
                compressible = false;
        if (compressible) {
            out.append(char(0xFF));
            out.append(char(0xFE));
            for (QChar c : s)
                out.append(char(c.unicode()));
            return out;
        }
        for (QChar c : s)
            append16(out, c.unicode());
        return out;
    }

    // Starts an empty page of rows. A long-value page carries the mark LVAL where other pages name
    // the definition page of their owner, so owner is ignored for it.
    QByteArray newDataPage(uint32_t owner, bool longValues)
    {
        QByteArray p(m_pg, 0);
        p[0] = 0x01;
        p[1] = 0x01;
        if (longValues)
            std::memcpy(p.data() + 4, "LVAL", 4);
        else
            put32(p, 4, owner);
        // Free space at the start is what lies behind the row count; place() keeps the figure up
        // to date.
        put16(p, 2, uint32_t(m_pg - m_rco - 2));
        return p;
    }

    // Rows run from the page's end towards its header, each below the one before.
    bool fits(const QByteArray& page, int length) const
    {
        const int rows = get16(page, m_rco);
        if (rows >= kMaxRowsPerPage)
            return false;
        // The last row's offset is also the upper end of the free space. Offsets start at m_rco +
        // 2, so the one of row number rows - 1 is at m_rco + 2 * rows. The mask keeps 13 bits,
        // enough for an offset in a 4096-byte page.
        const int end = rows == 0 ? m_pg : (get16(page, m_rco + 2 * rows) & 0x1fff);
        // The new row needs its own offset entry as well, hence rows + 1. An empty Jet 3 page
        // takes a row of up to 2048 - 12 = 2036 bytes.
        return end - length >= m_rco + 2 + 2 * (rows + 1);
    }

    // Copies the row in without checking for room, so fits() must have said yes for the same page
    // and length. The result is the row's number, counted from 0. On an empty Jet 4 page a row of
    // 100 bytes starts at 3996, its offset goes to byte 14, and 3996 - 16 = 3980 bytes stay free.
    int place(QByteArray& page, const QByteArray& row) const
    {
        const int rows = get16(page, m_rco);
        const int end = rows == 0 ? m_pg : (get16(page, m_rco + 2 * rows) & 0x1fff);
        const int start = end - int(row.size());
        std::memcpy(page.data() + start, row.constData(), size_t(row.size()));
        put16(page, m_rco + 2 + 2 * rows, uint32_t(start));
        put16(page, m_rco, uint32_t(rows + 1));
        put16(page, 2, uint32_t(start - (m_rco + 2 + 2 * (rows + 1))));
        return rows;
    }

    // A long value on a long-value page; returns its page and row pointer.
    uint32_t placeLongValue(const QByteArray& bytes, const QString& where)
    {
        // This is the most an empty page can take, so a value that passes is sure to fit the new
        // page started below. Values are not split over several pages.
        if (bytes.size() > m_pg - m_rco - 4)
            fail(QStringLiteral("%1: a memo of %2 bytes does not fit a long-value page").arg(where).arg(bytes.size()));
        if (m_lvalPage < 0 || !fits(m_pages[size_t(m_lvalPage)], int(bytes.size()))) {
            // The number is taken before push_back, when the size equals the index of the page
            // about to be added. Long values of different tables share these pages.
            m_lvalPage = int(m_pages.size());
            m_pages.push_back(newDataPage(0, true));
        }
        const int row = place(m_pages[size_t(m_lvalPage)], bytes);
        // The row number is the low byte and the page number the rest: row 3 of page 7 gives
        // 0x703.
        return (uint32_t(m_lvalPage) << 8) | uint32_t(row);
    }

    // Returns what goes into the row: a 12-byte header, followed by the text itself if that is
    // short enough. The top bits of the length tell the cases apart: 0x80000000 for text in the
    // row, 0x40000000 for text on a long-value page, whose pointer is at byte 4. Five bytes kept
    // in the row give a length field of 0x80000005.
    QByteArray memoField(const QString& s, const QString& where)
    {
        const QByteArray bytes = encodeText(s, true, where);
        QByteArray field(kMemoHeader, 0);
        if (bytes.size() <= m_db.inlineMemoBytes) {
            put32(field, 0, uint32_t(bytes.size()) | 0x80000000u);
            field.append(bytes);
            return field;
        }
        put32(field, 0, uint32_t(bytes.size()) | 0x40000000u);
        put32(field, 4, placeLongValue(bytes, where));
        return field;
    }

    // Encodes one value that is not Null into exactly c.length bytes. There is no silent
    // conversion to a whole number: a Double for a Long column fails, and so does 256 for a Byte
    // column.
    QByteArray fixedBytes(const ColDef& c, const com::Variant& v, const QString& where) const
    {
        QByteArray b(c.length, 0);
        auto integer = [&](int64_t lo, int64_t hi) {
            if (v.type() != com::VarType::Integer && v.type() != com::VarType::Long)
                fail(QStringLiteral("%1 takes a whole number").arg(where));
            const int64_t n = v.type() == com::VarType::Integer ? v.integerValue() : v.longValue();
            if (n < lo || n > hi)
                fail(QStringLiteral("%1: %2 is out of range").arg(where).arg(n));
            return n;
        };
        switch (c.type) {
        case kByte: b[0] = char(integer(0, 255)); break;
        case kInt: put16(b, 0, uint32_t(integer(INT16_MIN, INT16_MAX))); break;
        // The range check comes before the cast, which then keeps the two's complement form: -1 is
        // stored as FF FF FF FF.
        case kLong: put32(b, 0, uint32_t(integer(INT32_MIN, INT32_MAX))); break;
        case kDouble:
        case kDate: {
            double d = 0;
            // A date column also takes a plain number, stored as the date's serial value; a Double
            // column does not take a date.
            if (c.type == kDate && v.isDate())
                d = v.dateValue();
            else if (v.type() == com::VarType::Double || v.type() == com::VarType::Single ||
                     v.type() == com::VarType::Long || v.type() == com::VarType::Integer)
                d = com::CDbl(v);
            else
                fail(QStringLiteral("%1 takes a number or a date").arg(where));
            std::memcpy(b.data(), &d, 8);
            break;
        }
        default: break;
        }
        return b;
    }

    // A row is the column count, the fixed area, the variable values, their end, their offsets in
    // reverse, the number of variable columns and the null mask. In Jet 4, Long 7 and Text "ab"
    // (compressed) give 02 00, 07 00 00 00, FF FE 61 62, 0A 00, 06 00, 01 00 and the mask 03, 17
    // bytes in all. May add a long-value page to the file for a memo.
    QByteArray encodeRow(const TableDef& t, const std::vector<com::Variant>& values, const QString& table)
    {
        if (values.size() != t.cols.size())
            fail(QStringLiteral("Table %1: a row of %2 values for %3 columns").arg(table).arg(values.size()).arg(t.cols.size()));
        const int count = int(t.cols.size());
        const int countSize = m_jet4 ? 2 : 1;
        QByteArray row(countSize + t.fixedSize, 0);
        if (m_jet4)
            put16(row, 0, uint32_t(count));
        else
            row[0] = char(count);
        QByteArray mask((count + 7) / 8, 0);
        // A set bit means that the column has a value. Column 9 is bit 1 of mask byte 1.
        auto present = [&](int n) { mask[n / 8] = char(uint8_t(mask[n / 8]) | (1 << (n % 8))); };
        for (int i = 0; i < count; ++i) {
            const ColDef& c = t.cols[size_t(i)];
            const com::Variant& v = values[size_t(i)];
            const QString where = table + u'.' + c.name;
            if (!c.fixed)
                continue;
            if (c.type == kBool) {
                // A Yes/No value is its bit in the null mask; it cannot be Null.
                if (v.type() != com::VarType::Boolean)
                    fail(QStringLiteral("%1 takes True or False").arg(where));
                if (v.boolValue())
                    present(c.number);
                continue;
            }
            // A Null leaves its bytes in the fixed area zero; the clear mask bit is what tells it
            // from a stored 0.
            if (v.isNothingLike())
                continue;
            present(c.number);
            const QByteArray b = fixedBytes(c, v, where);
            std::memcpy(row.data() + countSize + c.fixedOffset, b.constData(), size_t(b.size()));
        }
        std::vector<int> starts;
        for (int i = 0; i < count; ++i) {
            const ColDef& c = t.cols[size_t(i)];
            if (c.fixed)
                continue;
            // The offset is recorded before the Null test, so that the list has one entry per
            // variable column. A Null shares its offset with what follows, and only the mask tells
            // it from an empty text.
            starts.push_back(int(row.size()));
            const com::Variant& v = values[size_t(i)];
            const QString where = table + u'.' + c.name;
            if (v.isNothingLike())
                continue;
            if (!v.isString())
                fail(QStringLiteral("%1 takes text").arg(where));
            present(c.number);
            if (c.type == kMemo) {
                row.append(memoField(v.stringValue(), where));
            } else {
                const QByteArray bytes = encodeText(v.stringValue(), false, where);
                // The limit is in characters, not stored bytes, since Jet 4 text may be
                // compressed. In Jet 3 a character is one byte, so the encoded size serves.
                const qsizetype chars = m_jet4 ? v.stringValue().size() : bytes.size();
                if (chars > (m_jet4 ? c.length / 2 : c.length))
                    fail(QStringLiteral("%1: \"%2\" is longer than the column").arg(where, v.stringValue()));
                row.append(bytes);
            }
        }
        // The end of the data closes the last variable value, whose length is this minus its own
        // offset.
        const int eod = int(row.size());
        const int vars = int(starts.size());
        if (m_jet4) {
            append16(row, uint32_t(eod));
            for (int k = vars - 1; k >= 0; --k)
                append16(row, uint32_t(starts[size_t(k)]));
            append16(row, uint32_t(vars));
        } else {
            // One-byte offsets: each 256-byte boundary that the offsets cross is named in the jump
            // table by the first offset beyond it; the table's size follows the row's length, so
            // it may end with an unused entry (0xFF).
            const int base = eod + 1 + vars + 1 + int(mask.size());
            int jumps = 0;
            // The row will be base + jumps bytes long, so each added entry can itself call for
            // another. With eod 254, two variable columns and a one-byte mask, base is 259 and one
            // entry is needed, though no offset reaches 256.
            while ((base + jumps - 1) / 256 > jumps)
                ++jumps;
            // Counts the boundaries that the offsets really cross, at most one fewer than the
            // table's size. A larger gap is refused: eod 250 with 255 variable columns gives a
            // base of 539 and two entries, but crosses no boundary.
            const int real = eod / 256;
            if (real > jumps || jumps - real > 1)
                fail(QStringLiteral("Table %1: a row of %2 bytes has more offsets than its jump table can place")
                         .arg(table)
                         .arg(base + jumps));
            row.append(char(eod & 0xff));
            for (int k = vars - 1; k >= 0; --k)
                row.append(char(starts[size_t(k)] & 0xff));
            std::vector<uint8_t> jumpTable(size_t(jumps), 0xff);
            for (int k = 0; k < real; ++k) {
                int first = vars; // the end-of-data entry
                // Offsets never decrease, so the first match is the lowest column beyond the
                // boundary. With offsets 5 and 280 and eod 300 the entry is 1; with 5 and 20 it is
                // 2, as only the end of the data lies beyond.
                for (int i = 0; i < vars; ++i)
                    if (starts[size_t(i)] >= (k + 1) * 256) {
                        first = i;
                        break;
                    }
                jumpTable[size_t(k)] = uint8_t(first);
            }
            for (int k = jumps - 1; k >= 0; --k)
                row.append(char(jumpTable[size_t(k)]));
            row.append(char(vars));
        }
        row.append(mask);
        // The same limit as in placeLongValue(): addRow() relies on it when it puts a row on a new
        // page without asking fits() again.
        if (row.size() > m_pg - m_rco - 4)
            fail(QStringLiteral("Table %1: a row of %2 bytes does not fit a page").arg(table).arg(row.size()));
        return row;
    }

    void addRow(TableDef& t, const std::vector<com::Variant>& values, const QString& table)
    {
        // Encoding comes first because a memo may append a long-value page; the number of a new
        // data page is read from m_pages afterwards. It also means that a refused row leaves the
        // table's page list and row count as they were.
        const QByteArray row = encodeRow(t, values, table);
        // Only the table's last page is tried, so rows stay in the order they were given and gaps
        // on earlier pages are not filled.
        if (t.dataPages.empty() || !fits(m_pages[size_t(t.dataPages.back())], int(row.size()))) {
            t.dataPages.push_back(int(m_pages.size()));
            m_pages.push_back(newDataPage(uint32_t(t.tdefPage), false));
        }
        place(m_pages[size_t(t.dataPages.back())], row);
        ++t.rows;
    }

    // Page 1 keeps each table's usage maps as rows: a map of type 0 from page 0 with one bit a
    // page (the pages the table owns), and an empty map of the pages with free space.
    void writeUsageMaps(TableDef& t)
    {
        const int bits = int(m_pages.size());
        QByteArray used(5 + (bits + 7) / 8, 0);
        // The bits begin after five bytes, the map's type and its first page. Data page 9 is
        // therefore bit 1 of byte 6.
        for (int p : t.dataPages)
            used[5 + p / 8] = char(uint8_t(used[5 + p / 8]) | (1 << (p % 8)));
        QByteArray free(5 + (bits + 7) / 8, 0);
        QByteArray& page = m_pages[1];
        // A page that newDataPage() made begins with 0x01, so a zero here means that no table has
        // placed its maps yet.
        if (page[0] == 0)
            page = newDataPage(0, false);
        if (!fits(page, int(used.size())))
            fail(QStringLiteral("The usage maps of %1 pages do not fit their page").arg(bits));
        t.usedMapRow = place(page, used);
        if (!fits(page, int(free.size())))
            fail(QStringLiteral("The usage maps of %1 pages do not fit their page").arg(bits));
        t.freeMapRow = place(page, free);
    }

    // Builds the whole definition in one page and then replaces the blank one reserved for it.
    // From typeAt on, both versions share the order of the counts and map pointers; the column
    // entries after them differ in size and layout.
    void writeDefinition(const TableDef& t)
    {
        QByteArray p(m_pg, 0);
        p[0] = 0x02;
        p[1] = 0x01;
        if (!m_jet4) {
            p[2] = 'V';
            p[3] = 'C';
        }
        const int count = int(t.cols.size());
        const int rowsAt = m_jet4 ? 16 : 12;
        const int typeAt = m_jet4 ? 40 : 20;
        put32(p, rowsAt, uint32_t(t.rows));
        p[typeAt] = char(t.system ? 0x53 : 0x4e);
        put16(p, typeAt + 1, uint32_t(count));       // most columns a row has
        put16(p, typeAt + 3, uint32_t(t.varCount));  // variable columns
        put16(p, typeAt + 5, uint32_t(count));       // columns
        put32(p, typeAt + 7, 0);                     // indexes
        put32(p, typeAt + 11, 0);                    // index entries
        // Pointers of the same form as for long values, here with page 1: map row 4 gives 0x104.
        put32(p, typeAt + 15, (1u << 8) | uint32_t(t.usedMapRow));
        put32(p, typeAt + 19, (1u << 8) | uint32_t(t.freeMapRow));
        int at = typeAt + 23;
        const int entry = m_jet4 ? 25 : 18;
        for (const ColDef& c : t.cols) {
            // Checked before the entry is written, since put16 and put32 do not look at the page's
            // end. The entries start at byte 63 in Jet 4 and 43 in Jet 3, so a page has room for
            // at most 161 or 111 of them, before the names are counted.
            if (at + entry > m_pg)
                fail(QStringLiteral("The definition of %1 does not fit a page").arg(t.name));
            p[at] = char(c.type);
            const bool text = c.type == kText || c.type == kMemo;
            const uint8_t flags = uint8_t((c.fixed ? kFlagFixed : 0) | kFlagNullable);
            if (m_jet4) {
                put16(p, at + 5, uint32_t(c.number));
                put16(p, at + 7, uint32_t(c.fixed ? 0 : c.varIndex));
                put16(p, at + 9, uint32_t(c.number));
                if (text)
                    put16(p, at + 11, kGeneralSortOrder);
                p[at + 15] = char(flags);
                p[at + 16] = char(text && m_db.compressText ? 0x01 : 0x00); // compressed text
                put16(p, at + 21, uint32_t(c.fixedOffset));
                put16(p, at + 23, uint32_t(c.length));
            } else {
                put16(p, at + 1, uint32_t(c.number));
                put16(p, at + 3, uint32_t(c.fixed ? 0 : c.varIndex));
                put16(p, at + 5, uint32_t(c.number));
                if (text) {
                    put16(p, at + 7, kGeneralSortOrder);
                    put16(p, at + 9, kCodePage1252);
                }
                p[at + 13] = char(flags);
                put16(p, at + 14, uint32_t(c.fixedOffset));
                put16(p, at + 16, uint32_t(c.length));
            }
            at += entry;
        }
        // The names follow the last entry in the same order as the columns, each behind its length
        // in bytes, not characters.
        for (const ColDef& c : t.cols) {
            QByteArray name;
            if (m_jet4) {
                for (QChar ch : c.name)
                    append16(name, ch.unicode());
            } else if (!toCp1252(c.name, name)) {
                fail(QStringLiteral("The column name %1 cannot be written in code page 1252").arg(c.name));
            }
            const int lengthSize = m_jet4 ? 2 : 1;
            // The two extra bytes keep room for the end mark written after the last name.
            if (at + lengthSize + name.size() + 2 > m_pg)
                fail(QStringLiteral("The definition of %1 does not fit a page").arg(t.name));
            if (m_jet4)
                put16(p, at, uint32_t(name.size()));
            else
                p[at] = char(name.size());
            at += lengthSize;
            std::memcpy(p.data() + at, name.constData(), size_t(name.size()));
            at += int(name.size());
        }
        put16(p, at, 0xFFFF); // no usage maps of variable columns follow
        at += 2;
        // The length leaves out the first eight bytes of the page. It can be set only now that the
        // names are in.
        put32(p, 8, uint32_t(at - 8));
        if (m_jet4)
            put16(p, 2, uint32_t(m_pg - at));
        m_pages[size_t(t.tdefPage)] = p;
    }

    // Fills page 0 in plain form and encrypts part of it as the last step. A field from 0x18 on
    // has to be set before the call to rc4HeaderArea(); one set later would come out garbled when
    // read.
    void writeHeader()
    {
        QByteArray& p = m_pages[0];
        p.fill(0);
        p[1] = 0x01;
        std::memcpy(p.data() + 4, "Standard Jet DB", 16); // with its terminating zero
        put32(p, 0x14, m_jet4 ? 1 : 0);
        if (m_jet4)
            put32(p, 0x6E, kGeneralSortOrder);
        else
            put16(p, 0x3A, kGeneralSortOrder);
        put16(p, 0x3C, kCodePage1252);
        put32(p, 0x3E, 0); // no database key: pages are not encrypted
        rc4HeaderArea(p, m_jet4 ? 128 : 126);
    }

    const Database& m_db;
    // Declared ahead of m_rco, whose initialiser reads it: members are initialised in the order of
    // their declaration.
    const bool m_jet4;
    const int m_pg;
    const int m_rco; // where a data page counts its rows
    std::vector<QByteArray> m_pages;
    // The long-value page being filled, or -1 until the first memo that does not stay in its row.
    int m_lvalPage = -1;
};

} // namespace

int pageSize(JetVersion version)
{
    return version == JetVersion::Jet4 ? 4096 : 2048;
}

QByteArray jetFileBytes(const Database& db)
{
    return Writer(db).run();
}

void writeJetFile(const QString& path, const Database& db)
{
    // The bytes are built before the file is opened, because opening truncates it: a description
    // that is refused leaves an existing file as it was.
    const QByteArray bytes = jetFileBytes(db);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()).toStdString());
}

} // namespace jetfixture
