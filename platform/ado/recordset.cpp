// Command, Parameters, Recordset and Fields.
#include "platform/ado/adointernal.h"

#include <QVarLengthArray>
#include <cstddef>
#include <cstring>

namespace ado {

// --- Parameters -------------------------------------------------------------------------------

Parameter::Parameter(QString name, DataType type, int direction, int size, com::Variant value)
    : m_name(std::move(name)), m_type(type), m_direction(direction), m_size(size), m_value(std::move(value))
{
}

// A null pointer is refused here so that Item and Command::Execute can dereference each entry
// without a check. Names are not compared, so two parameters may share one.
void Parameters::Append(ParameterPtr p)
{
    if (!p)
        com::raiseVb(com::vbeObjectNotSet, QStringLiteral("ADODB.Parameters"));
    m_items.append(std::move(p));
}

ParameterPtr Parameters::Item(int index) const
{
    if (index < 0 || index >= Count())
        raiseAdo(AdoError::ItemNotFound, QString());
    return m_items[size_t(index)];
}

// Scans from the front and folds case, so of two parameters with equal names the one appended
// first is found.
ParameterPtr Parameters::Item(const QString& name) const
{
    for (const auto& p : m_items)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    raiseAdo(AdoError::ItemNotFound, QStringLiteral("No parameter named \"%1\".").arg(name));
}

void Parameters::Delete(int index)
{
    if (index < 0 || index >= Count())
        raiseAdo(AdoError::ItemNotFound, QString());
    m_items.remove(index);
}

// --- Fields ---------------------------------------------------------------------------------

DataType Field::Type() const
{
    // The type the statement gives the column wins. Where that is adEmpty, the type follows the
    // value held now and can change from row to row: a Long gives adInteger, a null gives adEmpty.
    if (m_info->type != DataType::adEmpty)
        return m_info->type;
    switch (m_value.type()) {
    case com::VarType::Integer: return DataType::adSmallInt;
    case com::VarType::Long: return DataType::adInteger;
    case com::VarType::Single: return DataType::adSingle;
    case com::VarType::Double: return DataType::adDouble;
    case com::VarType::Date: return DataType::adDate;
    case com::VarType::String: return DataType::adVarWChar;
    case com::VarType::Boolean: return DataType::adBoolean;
    default: return DataType::adEmpty;
    }
}

// Reading a value can start a deferred query, through ensureRun. The reference points at the
// field's own storage, which the next fetch overwrites, so a caller that needs the value after
// MoveNext must copy it.
const com::Variant& Field::checkedValue() const
{
    m_owner->requireOpen();
    if (!m_owner->m_adding) {
        m_owner->ensureRun();
        if (!m_owner->m_hasRow)
            raiseAdo(AdoError::NoCurrentRecord, QString());
    }
    return m_value;
}

void Field::setValue(const com::Variant& v)
{
    m_owner->requireOpen();
    if (!m_owner->m_adding)
        raiseAdo(AdoError::NotUpdatable,
                 QStringLiteral("Fields can be set only on a row being added (AddNew) to an updatable record set."));
    // The value is held in the column's type, and a nothing-like one as null. m_changed then puts
    // the column in the list Update inserts; a conversion that throws leaves both as they were.
    m_value = v.isNothingLike() ? com::Variant::null() : coerce(v, m_info->type);
    m_changed = true;
}

Field& Fields::Item(int index)
{
    if (index < 0 || index >= Count())
        raiseAdo(AdoError::ItemNotFound, QString());
    return m_items[size_t(index)];
}

Field& Fields::find(const QString& name)
{
    // Spelt as the query spells it, anywhere (the first of equal names when two share one), then
    // folding case.
    const size_t count = m_items.size();
    // Starts just after the last match, so reading columns in query order costs one comparison
    // each. With A, B, C, finding A sets m_next to 1 and B is tried first; after C it is 3, not
    // below count, and the search restarts at 0. Rotation is off when names repeat, because a
    // start past the first of them could return the second.
    for (size_t k = 0, i = m_rotate && m_next < count ? m_next : 0; k < count; ++k, i = i + 1 < count ? i + 1 : 0) {
        if (sameText(m_items[i].m_info->name, name)) {
            m_next = i + 1;
            return m_items[i];
        }
    }
    for (auto& f : m_items)
        if (f.m_info->name.size() == name.size() && f.m_info->name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    raiseAdo(AdoError::ItemNotFound, QStringLiteral("No field named \"%1\".").arg(name));
}

// --- Recordset ------------------------------------------------------------------------------

Recordset::Recordset() = default;

// Ends the read first, then leaves the field array on the statement for attach to pick up in a
// later record set. Comparing m_info makes sure the fields describe this statement's columns.
Recordset::~Recordset()
{
    release();
    if (m_stmt && m_stmt->spareFields.empty() && !m_fields.m_items.empty() && !m_stmt->fields.empty() &&
        m_fields.m_items.front().m_info == &m_stmt->fields.front())
        m_stmt->spareFields.swap(m_fields.m_items);
}

// Another record set may have taken the statement since, so the read is ended only while this one
// is still its reader.
void Recordset::release()
{
    if (m_stmt && m_stmt->inUse && m_stmt->reader == this && !m_stmt->dead) {
        m_stmt->finish();
        m_stmt->inUse = false;
    }
}

// m_open is tested first because a record set that was never opened has no statement or connection
// to look at. A changed generation means the connection has moved on since attach noted it, even
// though the pointer is the same.
void Recordset::requireOpen() const
{
    if (!m_open)
        raiseAdo(AdoError::ObjectClosed, QString());
    if (m_stmt->dead || m_conn->generation != m_generation)
        raiseAdo(AdoError::InvalidConnection, QString());
}

// The last argument decides when the statement runs: 0 executes it here and fetches the first row,
// 2 stores the arguments and leaves the run to ensureRun, and another value skips execute but
// still fetches. m_static must be set before the call, since fetch reads it, and for 2 also m_sql,
// which ensureRun may prepare again.
void Recordset::attach(const std::shared_ptr<ConnectionData>& conn, const std::shared_ptr<StatementState>& stmt,
                       const StoredQuery* query, const ArgList& args, std::span<const DataType> argTypes,
                       bool updatable, int how)
{
    // A record set taken back by its command mostly runs on the same connection and statement.
    if (m_conn != conn)
        m_conn = conn;
    if (m_stmt != stmt)
        m_stmt = stmt;
    m_query = query;
    m_generation = m_conn->generation;
    // These point inside objects that m_stmt and m_conn keep alive. Code that replaces m_stmt must
    // also renew m_stmtDead, as ensureRun does.
    m_stmtDead = &m_stmt->dead;
    m_connGeneration = &m_conn->generation;
    auto& items = m_fields.m_items;
    if (items.empty())
        items.swap(m_stmt->spareFields);
    const size_t n = m_stmt->fields.size();
    const FieldInfo* infos = m_stmt->fields.data();
    m_fields.m_next = 0;
    m_fields.m_rotate = m_stmt->namesDistinct();
    // A record set run again on the statement it read last has its fields set up already. A run
    // that goes on to read fills every value from the first row (or clears them at the end):
    // clearing them here too would only double the work of a point read.
    if (how != 0 || items.size() != n || n == 0 || items.front().m_info != infos || items.front().m_owner != this) {
        items.resize(n);
        for (size_t i = 0; i < n; ++i) {
            Field& f = items[i];
            f.m_info = infos + i;
            f.m_owner = this;
            if (how != 0)
                f.m_value = com::Variant();
            f.m_changed = false;
        }
    }
    m_ran = false;
    m_eof = true;
    m_hasRow = m_anyRow = false;
    m_adding = false;
    m_loaded = false;
    m_rows.clear();
    m_pos = 0;
    if (how == 2) {
        // Copied because argTypes is only a view, and the run may come after the caller's arrays
        // are gone.
        m_args.clear();
        for (size_t i = 0; i < args.size(); ++i)
            m_args.push_back(args[i]);
        m_argTypes.assign(argTypes.begin(), argTypes.end());
        m_open = true;
        return;
    }
    if (how == 0) {
        try {
            m_stmt->execute(args, argTypes);
        } catch (const com::ComError& e) {
            // The setup above may have left an earlier run's values in the fields, so a failed run
            // has to clear them itself.
            m_stmt->finish();
            clearValues();
            m_conn->fail(e);
        }
    }
    m_ran = true;
    if (!m_stmt->returnsRows) {
        m_stmt->finish();
        clearValues();
        // A statement without rows leaves the record set closed. Command::Execute hands it back
        // that way, while Open turns it into an error.
        m_open = false;
        return;
    }
    m_open = true;
    // Set before fetch, because fetch clears inUse when there is no row. In the other order an
    // empty result would leave the statement marked busy.
    m_stmt->inUse = true;
    m_stmt->reader = this;
    fetch();
    m_anyRow = m_hasRow;
}

void Recordset::clearValues() const
{
    for (auto& f : m_fields.m_items)
        f.m_value = com::Variant();
}

void Recordset::ensureRun() const
{
    if (m_ran)
        return;
    // Set before executing, so a run that fails is not tried again: m_eof is still true from
    // attach, and a later isEOF answers true instead of running the query a second time.
    m_ran = true;
    if (m_stmt->inUse) {
        // The cached statement is busy elsewhere: read through a private one.
        auto self = const_cast<Recordset*>(this);
        // The fields still point into the old statement's column list, so they and m_stmtDead are
        // moved to the new one before it is read.
        self->m_stmt = m_conn->open().prepare(m_sql, m_query, m_argTypes);
        self->m_stmtDead = &m_stmt->dead;
        for (size_t i = 0; i < m_fields.m_items.size() && i < m_stmt->fields.size(); ++i)
            m_fields.m_items[i].m_info = &m_stmt->fields[i];
    }
    try {
        m_stmt->execute(m_args, m_argTypes);
    } catch (const com::ComError& e) {
        m_stmt->finish();
        m_conn->fail(e);
    }
    m_stmt->inUse = true;
    m_stmt->reader = this;
    fetch();
    m_anyRow = m_hasRow;
}

void Recordset::fetch() const
{
    if (m_static) {
        fetchKept();
        return;
    }
    bool row;
    try {
        row = m_stmt->next();
    } catch (const com::ComError& e) {
        // The statement is freed and the set put at its end before the error goes out. The code
        // after the handler relies on fail not returning, as row has no value here.
        m_stmt->inUse = false;
        m_hasRow = false;
        m_eof = true;
        m_conn->fail(e);
    }
    m_hasRow = row;
    m_eof = !row;
    if (!row) {
        m_stmt->inUse = false;
        clearValues();
        return;
    }
    // Each cell goes into its field's value in place: no Variant is built per cell.
    m_stmt->readRow(m_fields.m_items);
}

// The first call reads all rows and stands on row 0; later calls step by one. With two rows m_pos
// goes 0, 1, 2, where 2 means the end, and it never passes m_rows.size().
void Recordset::fetchKept() const
{
    if (!m_loaded) {
        try {
            const int n = static_cast<int>(m_fields.m_items.size());
            while (m_stmt->next()) {
                std::vector<com::Variant> row;
                row.reserve(size_t(n));
                for (int i = 0; i < n; ++i)
                    row.push_back(m_stmt->value(i));
                m_rows.push_back(std::move(row));
            }
        } catch (const com::ComError& e) {
            m_stmt->inUse = false;
            // Rows read before the error are dropped, so a partial set cannot pass for a complete
            // one.
            m_rows.clear();
            m_hasRow = false;
            m_eof = true;
            m_conn->fail(e);
        }
        // Every row is kept: the statement is free for others.
        m_stmt->inUse = false;
        m_loaded = true;
        m_pos = 0;
    } else if (m_pos < m_rows.size()) {
        ++m_pos;
    }
    showKept();
}

// Copies the row out of m_rows, so MoveFirst can show it again. At the end the fields become
// empty.
void Recordset::showKept() const
{
    m_hasRow = m_pos < m_rows.size();
    m_eof = !m_hasRow;
    for (size_t i = 0; i < m_fields.m_items.size(); ++i)
        m_fields.m_items[i].m_value = m_hasRow ? m_rows[m_pos][i] : com::Variant();
}

void Recordset::MoveFirst()
{
    requireOpen();
    if (!m_static)
        raiseAdo(AdoError::IllegalOperation,
                 QStringLiteral("Only a static record set can move back to its first row."));
    ensureRun();
    // Goes back within the kept rows without running the query again. In an empty set position 0
    // is also the end, so the result is EOF and no error.
    m_pos = 0;
    showKept();
}

void Recordset::Open(const QString& source, const std::shared_ptr<Connection>& activeConnection, int cursorType,
                     int lockType, int options)
{
    if (m_open)
        raiseAdo(AdoError::ObjectOpen, QString());
    if (!activeConnection)
        raiseAdo(AdoError::InvalidConnection, QString());
    const auto& data = activeConnection->data();
    Engine& engine = data->open();
    const StoredQuery* query = nullptr;
    // With these options the source may name a stored query; with others it is taken as SQL text
    // without a lookup. A name that is not found also runs as text, unless adCmdStoredProc was
    // asked for.
    if (options == adCmdUnknown || options == adCmdStoredProc || options == adOptionUnspecified)
        query = QueryCatalogue::instance().find(source);
    if (options == adCmdStoredProc && !query)
        raiseAdo(AdoError::QueryNotFound, QStringLiteral("Stored query \"%1\" not found.").arg(source));
    if (query && !query->params.empty())
        raiseAdo(AdoError::ParameterCount,
                 QStringLiteral("Stored query \"%1\" expects %2 parameters; a record set opened by name passes none.")
                     .arg(query->name)
                     .arg(query->params.size()));
    const QString sql = query ? ((engine.isPostgres() && !query->pgSql.isEmpty()) ? query->pgSql : query->sql) : source;
    const bool updatable = lockType != adLockReadOnly;
    std::shared_ptr<StatementState> st;
    try {
        if (updatable)
            engine.requireWritable();
        st = engine.cached(sql, query, {});
    } catch (const com::ComError& e) {
        data->fail(e);
    }
    // The settings change only once a statement has been obtained, so an Open that fails earlier
    // leaves them as they were.
    m_cursorType = cursorType;
    m_lockType = lockType;
    // A keyset request is served like a static one, with all rows kept in memory. An updatable set
    // is never static, so kept rows and added rows do not mix.
    m_static = !updatable && (cursorType == adOpenStatic || cursorType == adOpenKeyset);
    m_table = updatable ? detail::sourceTable(query ? query->sql : source) : QString();
    m_keyColumn = query ? query->keyColumn : QString();
    m_sql = sql;
    // The updatable form is for adding rows: it reads only when asked to.
    attach(data, st, query, {}, {}, updatable, updatable ? 2 : 0);
    // Only the read-only form gets here, as the deferred one is marked open without running. The
    // statement has already been executed by then.
    if (!m_open)
        raiseAdo(AdoError::IllegalOperation, QStringLiteral("The source returns no rows: %1").arg(source));
}

// Goes further than release: kept rows are dropped, and so is a row being added, without inserting
// it. The statement and fields stay, so opening the same source again can reuse them.
void Recordset::Close()
{
    if (!m_open)
        raiseAdo(AdoError::ObjectClosed, QString());
    m_open = false;
    m_adding = false;
    if (m_stmt && m_stmt->reader == this) {
        if (m_stmt->inUse && !m_stmt->dead)
            m_stmt->finish();
        m_stmt->inUse = false;
    }
    m_hasRow = false;
    m_eof = true;
    m_rows.clear();
    m_loaded = false;
}

int Recordset::State() const
{
    return m_open ? adStateOpen : adStateClosed;
}

bool Recordset::isEOF() const
{
    requireOpen();
    if (m_adding)
        return false;
    ensureRun();
    return m_eof;
}

// No call moves before the first row, so true means that no row has been found or added. It stays
// false after the last row.
bool Recordset::isBOF() const
{
    requireOpen();
    if (m_adding)
        return false;
    ensureRun();
    return !m_anyRow;
}

void Recordset::MoveNext()
{
    requireOpen();
    // Leaving a row being added saves it. If Update throws, the row is still pending and the
    // position has not moved.
    if (m_adding)
        Update();
    ensureRun();
    // Stepping from the last row to the end is allowed; the step after that raises.
    if (m_eof)
        raiseAdo(AdoError::NoCurrentRecord, QString());
    fetch();
}

Fields& Recordset::fields()
{
    return m_fields;
}

const com::Variant& Recordset::operator()(const QString& fieldName)
{
    return m_fields.Item(fieldName).Value();
}

void Recordset::AddNew()
{
    requireOpen();
    if (m_lockType == adLockReadOnly)
        raiseAdo(AdoError::NotUpdatable, QString());
    if (m_table.isEmpty())
        raiseAdo(AdoError::NotUpdatable, QStringLiteral("The source is not a single table."));
    if (m_adding)
        Update();
    // Rows read so far are left behind: the new row becomes the current one.
    if (m_stmt->inUse && m_stmt->reader == this && !m_stmt->dead) {
        m_stmt->finish();
        m_stmt->inUse = false;
    }
    // Gives up a deferred query: marked as run, it is not executed by later reads, so a set opened
    // just to add rows does not read the table.
    m_ran = true;
    m_adding = true;
    for (auto& f : m_fields.m_items) {
        // Columns left unset read as null even after Update, whatever the database stored for
        // them; only the key is copied back.
        f.m_value = com::Variant::null();
        f.m_changed = false;
    }
}

void Recordset::Update()
{
    requireOpen();
    if (!m_adding)
        return;
    std::vector<QString> columns;
    std::vector<com::Variant> values;
    std::vector<DataType> types;
    QString keyName;
    Field* keyField = nullptr;
    for (auto& f : m_fields.m_items) {
        if (!m_keyColumn.isEmpty() && f.m_info->name.compare(m_keyColumn, Qt::CaseInsensitive) == 0) {
            // The key's name is passed on even when the caller gave no key, so that insertRow can
            // return the one the database made. With ID as key and just Name set, columns holds
            // Name while keyName is ID.
            keyName = f.m_info->name;
            keyField = &f;
            if (!f.m_changed)
                continue;
        }
        if (!f.m_changed)
            continue;
        columns.push_back(f.m_info->name);
        values.push_back(f.m_value);
        types.push_back(f.m_info->type);
    }
    com::Variant key;
    try {
        // On failure m_adding stays set, so the caller can correct a field and call Update again,
        // or call CancelUpdate.
        key = m_conn->open().insertRow(m_table, columns, values, types, keyName);
    } catch (const com::ComError& e) {
        m_conn->fail(e);
    }
    if (keyField && !key.isEmpty())
        keyField->m_value = coerce(key, keyField->m_info->type);
    m_adding = false;
    m_hasRow = true;
    m_anyRow = true;
    m_eof = false;
}

void Recordset::CancelUpdate()
{
    requireOpen();
    if (!m_adding)
        return;
    // The row that was current before AddNew is not brought back; the set is left at EOF.
    m_adding = false;
    m_hasRow = false;
    m_eof = true;
    for (auto& f : m_fields.m_items)
        f.m_value = com::Variant();
}

// --- Command --------------------------------------------------------------------------------

// The record set a command hands out run after run. While a caller holds it, it is the caller's
// as any record set is; when the last holder lets it go, it ends its read (so its locks go, as
// they would on delete) and waits for the command's next run. Its pointer's control block lives
// here too, so a run allocates nothing. The home goes when the command and every pointer made
// through it are gone, in whichever order.
struct RecordsetHome {
    Recordset kept;
    bool keptOut = false;
    int refs = 1; // the command, and each control block allocated through the home
    static constexpr size_t kBlockBytes = 64;
    alignas(std::max_align_t) unsigned char block[kBlockBytes];
    // Tracked apart from keptOut, because a weak pointer keeps the control block after the last
    // owner has returned the record set. A handOut at that moment takes its block from the heap.
    bool blockUsed = false;

    // The count is a plain int, so the command and the pointers made through it must not be
    // released from several threads at once.
    static void drop(RecordsetHome* home)
    {
        if (--home->refs == 0)
            delete home;
    }

    // Taken back from the last holder.
    struct Return {
        RecordsetHome* home;
        void operator()(Recordset* rs) const
        {
            // The statement, connection and fields stay in place, which lets attach skip the field
            // setup when the next run uses the same statement.
            rs->release();
            // A caller may have closed it and opened another source into it: the next run
            // starts from what a new record set is.
            rs->m_open = false;
            rs->m_adding = false;
            rs->m_static = false;
            rs->m_cursorType = adOpenForwardOnly;
            rs->m_lockType = adLockReadOnly;
            rs->m_rows.clear();
            rs->m_loaded = false;
            home->keptOut = false;
        }
    };

    // shared_ptr rebinds this to its own control block type, hence the converting constructor. The
    // assertion in allocate stops the build if that type outgrows the block.
    template <class T>
    struct Allocator {
        using value_type = T;
        RecordsetHome* home;
        explicit Allocator(RecordsetHome* h) : home(h) {}
        template <class U>
        Allocator(const Allocator<U>& o) : home(o.home)
        {
        }
        T* allocate(size_t n)
        {
            static_assert(sizeof(T) <= kBlockBytes && alignof(T) <= alignof(std::max_align_t));
            T* p;
            if (n == 1 && !home->blockUsed) {
                home->blockUsed = true;
                p = reinterpret_cast<T*>(home->block);
            } else {
                p = static_cast<T*>(::operator new(sizeof(T) * n));
            }
            // Counted after the memory is obtained, so an operator new that throws leaves refs
            // unchanged.
            ++home->refs;
            return p;
        }
        void deallocate(T* p, size_t)
        {
            RecordsetHome* const h = home;
            if (reinterpret_cast<unsigned char*>(p) == h->block)
                h->blockUsed = false;
            else
                ::operator delete(p);
            // Must come last, as it may delete the home and the block with it.
            drop(h);
        }
        template <class U>
        bool operator==(const Allocator<U>& o) const
        {
            return home == o.home;
        }
    };

    RecordsetPtr handOut()
    {
        keptOut = true;
        try {
            return RecordsetPtr(&kept, Return{this}, Allocator<Recordset>(this));
        } catch (...) {
            keptOut = false; // the pointer's constructor has given it back already
            throw;
        }
    }
};

Command::Command() = default;

Command::~Command()
{
    if (m_home)
        RecordsetHome::drop(m_home);
}

// The parameter is not added to the command; the caller must append it before Execute can see it.
ParameterPtr Command::CreateParameter(const QString& name, DataType type, int direction, int size,
                                      const com::Variant& value) const
{
    return std::make_shared<Parameter>(name, type, direction, size, value);
}

// Resolves the text, checks the parameters, finds a statement and lets attach run it before
// returning. Each stage keeps its result for the next run while it still fits.
RecordsetPtr Command::Execute(int32_t* recordsAffected)
{
    if (!m_connection)
        raiseAdo(AdoError::InvalidConnection, QStringLiteral("The command has no active connection."));
    const auto& data = m_connection->data();
    Engine& engine = data->open();
    static const QueryCatalogue& catalogue = QueryCatalogue::instance();
    const uint64_t revision = catalogue.revision();
    // m_query is a plain pointer from the catalogue, so a new revision means looking it up again
    // and dropping the statement and types that came from the old one.
    if (!m_resolved || m_revision != revision) {
        m_query = (m_type == adCmdStoredProc || m_type == adCmdUnknown) ? catalogue.find(m_text) : nullptr;
        m_revision = revision;
        m_resolved = true;
        m_stmt.reset();
        m_types.clear();
        if (m_query)
            for (const auto& p : m_query->params)
                m_types.push_back(p.type);
    }
    const StoredQuery* query = m_query;
    // Tested on each run, because m_resolved also remembers a lookup that found nothing.
    if (m_type == adCmdStoredProc && !query)
        raiseAdo(AdoError::QueryNotFound, QStringLiteral("Stored query \"%1\" not found.").arg(m_text));
    const auto items = m_parameters.items();
    const QString* sql = &m_text;
    if (query) {
        if (items.size() != query->params.size())
            raiseAdo(AdoError::ParameterCount, QStringLiteral("Stored query \"%1\" expects %2 parameters, got %3.")
                                                   .arg(query->name)
                                                   .arg(query->params.size())
                                                   .arg(items.size()));
    } else {
        // Ad-hoc text binds the kinds the parameters say now; a server statement is prepared for them.
        bool same = m_types.size() == qsizetype(items.size());
        for (size_t i = 0; same && i < items.size(); ++i)
            same = m_types[qsizetype(i)] == items[i]->Type();
        if (!same) {
            // A command first run with an adInteger parameter that now says adVarWChar comes here
            // and gets a statement for the new type.
            m_stmt.reset();
            m_types.clear();
            for (const auto& p : items)
                m_types.push_back(p->Type());
        }
    }
    const std::span<const DataType> typeSpan(m_types.data(), size_t(m_types.size()));
    // The statement prepared for an earlier run, while it is free and still the right one.
    const std::shared_ptr<StatementState>* st = &m_stmt;
    std::shared_ptr<StatementState> fresh;
    if (!m_stmt || m_stmt->dead || m_stmt->inUse) {
        if (query)
            sql = (engine.isPostgres() && !query->pgSql.isEmpty()) ? &query->pgSql : &query->sql;
        try {
            fresh = engine.cached(*sql, query, typeSpan);
        } catch (const com::ComError& e) {
            data->fail(e);
        }
        // Remembered for the next run only if it is free. Either way fresh keeps it alive until
        // attach has taken its own share.
        if (!fresh->inUse)
            m_stmt = fresh;
        st = &fresh;
    }
    if (!m_home)
        m_home = new RecordsetHome;
    RecordsetPtr rs = m_home->keptOut ? std::make_shared<Recordset>() : m_home->handOut();
    rs->attach(data, *st, query, ArgList(items), typeSpan, false, 0);
    // Read after attach, which is what ran the statement. One that returns rows reports -1 instead
    // of a count.
    if (recordsAffected)
        *recordsAffected = (*st)->returnsRows ? -1 : static_cast<int32_t>((*st)->rowsAffected);
    return rs;
}

} // namespace ado
