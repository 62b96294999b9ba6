// Connection: provider, properties, connection string, open/close and transactions.
#include "platform/ado/adointernal.h"
#include "platform/com/oledate.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAdo, "pelmora.ado")

namespace ado {

namespace {
const QString kAdoSource = QStringLiteral("ADODB");

QString adoText(AdoError e)
{
    switch (e) {
    case AdoError::InvalidArgument: return QStringLiteral("Arguments are of the wrong type, out of range, or in conflict.");
    case AdoError::NoCurrentRecord: return QStringLiteral("There is no current record (BOF or EOF).");
    case AdoError::IllegalOperation: return QStringLiteral("Operation is not allowed in this context.");
    case AdoError::NotUpdatable: return QStringLiteral("The record set cannot be updated.");
    case AdoError::ItemNotFound: return QStringLiteral("Item cannot be found in the collection.");
    case AdoError::ObjectClosed: return QStringLiteral("Operation is not allowed when the object is closed.");
    case AdoError::ObjectOpen: return QStringLiteral("Operation is not allowed when the object is open.");
    case AdoError::ProviderNotFound: return QStringLiteral("Provider cannot be found.");
    case AdoError::InvalidConnection: return QStringLiteral("The connection is closed or invalid for this operation.");
    case AdoError::QueryNotFound: return QStringLiteral("Stored query not found.");
    case AdoError::ParameterCount: return QStringLiteral("Wrong number of parameters.");
    }
    return QString();
}

const std::vector<QString>& jetProperties()
{
    static const std::vector<QString> names{
        QStringLiteral("Data Source"), QStringLiteral("Jet OLEDB:Database Password"),
        QStringLiteral("Jet OLEDB:System Database"), QStringLiteral("User Id"), QStringLiteral("Password"),
        QStringLiteral("Persist Security Info")};
    return names;
}

const std::vector<QString>& sqlProperties()
{
    static const std::vector<QString> names{
        QStringLiteral("Data Source"), QStringLiteral("Initial Catalog"), QStringLiteral("User Id"),
        QStringLiteral("Password"), QStringLiteral("Integrated Security"), QStringLiteral("Persist Security Info")};
    return names;
}

const std::vector<QString>& propertiesOf(bool jet) { return jet ? jetProperties() : sqlProperties(); }

// The canonical spelling of a property the provider has; empty when it has none.
QString canonicalProperty(bool jet, const QString& name)
{
    // Trimming and ignoring case turn " data source " into "Data Source", so callers can compare
    // the result with stored keys by plain ==.
    const QString n = name.trimmed();
    for (const auto& p : propertiesOf(jet))
        if (p.compare(n, Qt::CaseInsensitive) == 0)
            return p;
    return QString();
}

// The substring test also catches "Jet OLEDB:Database Password". "pwd" must match whole and can
// only turn up among the extras, as neither provider's list has it.
bool isPasswordKey(const QString& key)
{
    return key.contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
           key.compare(QStringLiteral("pwd"), Qt::CaseInsensitive) == 0;
}

// Text counts as true only in the four spellings tested. Other values go through CBool, and one
// that cannot be converted counts as false instead of raising.
bool truthy(const com::Variant& v)
{
    if (v.isString()) {
        const QString s = v.stringValue().trimmed();
        return s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
               s.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0 || s == QStringLiteral("1") ||
               s == QStringLiteral("-1");
    }
    if (v.isNothingLike())
        return false;
    try {
        return com::CBool(v);
    } catch (const com::ComError&) {
        return false;
    }
}

QString textOf(const com::Variant& v)
{
    if (v.isNothingLike())
        return QString();
    return com::CStr(v);
}
} // namespace

int32_t adoErrorNumber(AdoError e)
{
    // The sum is made unsigned and then cast, so the number comes out negative: a code of 3021
    // gives 0x800A0BCD, which is -2146825267 as an int32_t.
    return static_cast<int32_t>(0x800A0000u + static_cast<uint32_t>(e));
}

void raiseAdo(AdoError e, const QString& text)
{
    throw com::ComError(adoErrorNumber(e), kAdoSource, text.isEmpty() ? adoText(e) : text);
}

// Leaves exactly this one error in the list, then throws, so code after a call to it is not
// reached. The state checks in Connection call raiseAdo directly and leave the list as it was.
void ConnectionData::fail(const com::ComError& e)
{
    errors.clear();
    errors.push_back({e.number(), e.source(), e.description()});
    throw e;
}

// Returns a prepared statement that is not being read by anyone else. Catalogue entries are keyed
// by address and other statements by text; in both maps a dead statement is prepared again, and
// one in use is left to its reader.
std::shared_ptr<StatementState> Engine::cached(const QString& sql, const StoredQuery* query,
                                               std::span<const DataType> paramTypes)
{
    if (query) {
        // add() replaces an entry in place, so the address alone cannot show that its text
        // changed. The revision covers the whole catalogue: after any add(), each cached entry is
        // prepared again at its next use.
        const uint64_t rev = catalogueRevision();
        auto it = m_byQuery.constFind(query);
        if (it != m_byQuery.constEnd() && (*it)->revision == rev && !(*it)->dead) {
            if (!(*it)->inUse)
                return *it;
            return prepare(sql, query, paramTypes); // already being read: a private copy
        }
        auto s = prepare(sql, query, paramTypes);
        s->revision = rev;
        m_byQuery.insert(query, s);
        return s;
    }
    QString key = sql;
    if (isPostgres()) {
        // PostgreSQL fixes parameter types when it prepares, so the types join the key: after the
        // separator, adInteger (3) adds U+0103 and adVarWChar (202) adds U+01CA. The same text
        // with a Long and with a string thus gets two statements.
        key += u'\x01';
        for (auto t : paramTypes)
            key += QChar(0x100 + static_cast<int>(t));
    }
    auto it = m_byText.constFind(key);
    if (it != m_byText.constEnd() && !(*it)->dead) {
        if (!(*it)->inUse)
            return *it;
        return prepare(sql, nullptr, paramTypes);
    }
    auto s = prepare(sql, nullptr, paramTypes);
    // Tested before the insert, so the map can reach 501 entries; the next new text then empties
    // it and starts again at one. Statements being read survive, kept alive by the shared_ptr
    // their reader holds.
    if (m_byText.size() > 500) // ad-hoc texts are few; keep a runaway caller from growing this forever
        m_byText.clear();
    m_byText.insert(key, s);
    return s;
}

void Engine::dropCache()
{
    m_byQuery.clear();
    m_byText.clear();
}

// Null-like input becomes Null whatever the type, ahead of the conversions. A value that already
// has the wanted type is passed on as it is, except that dates go through roundDate either way. An
// exception from a conversion is not caught here.
com::Variant coerce(const com::Variant& v, DataType type)
{
    if (v.isNothingLike())
        return com::Variant::null();
    switch (type) {
    case DataType::adEmpty: return v;
    case DataType::adSmallInt: return v.type() == com::VarType::Integer ? v : com::Variant(com::CInt(v));
    case DataType::adInteger: return v.type() == com::VarType::Long ? v : com::Variant(com::CLng(v));
    case DataType::adSingle: return v.type() == com::VarType::Single ? v : com::Variant(com::CSng(v));
    case DataType::adDouble: return v.type() == com::VarType::Double ? v : com::Variant(com::CDbl(v));
    case DataType::adDate: return com::Variant(com::OleDate{roundDate(v.isDate() ? v.dateValue() : com::CDate(v))});
    case DataType::adBSTR:
    case DataType::adVarWChar: return v.isString() ? v : com::Variant(com::CStr(v));
    case DataType::adBoolean: return v.type() == com::VarType::Boolean ? v : com::Variant(com::CBool(v));
    }
    return v;
}

// Writes whole seconds only: OLE date 0.5 becomes "1899-12-30 12:00:00", the 19-character shape
// that oleFromTimestamp reads on its short path.
QByteArray timestampTextFromOle(double ole)
{
    const com::CivilDateTime c = com::civilFromOle(ole);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return QByteArray(buf);
}

double oleFromTimestampText(const QByteArray& text, bool& ok)
{
    com::CivilDateTime c;
    double fraction = 0;
    ok = false;
    const QByteArray t = text.trimmed();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const int n = std::sscanf(t.constData(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    // Only a date alone (3 fields) or a date with a full time (6) is accepted. Anything else
    // returns 0 with ok still false; as 0 is itself a valid OLE date, callers must look at ok.
    if (n != 3 && n != 6)
        return 0;
    // The search starts past the ten characters of the date. "2024-03-05 07:08:09.75" gives 0.75,
    // which moves the second from 9 to 10 below; .25 would leave it at 9.
    if (const auto dot = t.indexOf('.', 10); dot > 0 && n == 6)
        fraction = t.mid(dot).toDouble();
    // The BC era has no year 0, so its years shift by one: 1 BC becomes 0 and 44 BC becomes -43.
    c.year = t.endsWith(" BC") ? 1 - y : y;
    c.month = mo;
    c.day = d;
    c.hour = h;
    c.minute = mi;
    c.second = s + (fraction >= 0.5 ? 1 : 0);
    ok = true;
    return com::oleFromCivil(c);
}

// Reads the fixed shape digit by digit, without sscanf or a copy, and hands whatever does not fit
// it to oleFromTimestampText. The text need not end in a zero byte, since length bounds what is
// read.
double oleFromTimestamp(const char* text, int length, bool& ok)
{
    // "YYYY-MM-DD HH:MM:SS", as the server writes a timestamp(0) in ISO style.
    static constexpr char kShape[] = "0000-00-00 00:00:00";
    if (length == 19) {
        bool plain = true;
        // A '0' in kShape stands for any digit and the other characters must match exactly; the
        // loop ends at the first mismatch.
        for (int i = 0; i < 19 && plain; ++i)
            plain = kShape[i] == '0' ? (text[i] >= '0' && text[i] <= '9') : text[i] == kShape[i];
        if (plain) {
            // Needs no checks of its own, because the shape test has proved the positions it reads
            // to be digits: num(5, 2) on "2024-03-05 07:08:09" goes 0, then 3.
            auto num = [text](int at, int len) {
                int v = 0;
                for (int i = 0; i < len; ++i)
                    v = v * 10 + (text[at + i] - '0');
                return v;
            };
            com::CivilDateTime c;
            c.year = num(0, 4);
            c.month = num(5, 2);
            c.day = num(8, 2);
            c.hour = num(11, 2);
            c.minute = num(14, 2);
            c.second = num(17, 2);
            ok = true;
            return com::oleFromCivil(c);
        }
    }
    return oleFromTimestampText(QByteArray(text, length), ok);
}

uint64_t catalogueRevision()
{
    return QueryCatalogue::instance().revision();
}

// --- Connection -----------------------------------------------------------------------------

Connection::Connection() : m_data(std::make_shared<ConnectionData>()) {}

// Ends what Close() would end, but without its error for a closed connection. The ConnectionData
// is shared with recordsets and can outlive this object, so the engine is removed from it and its
// generation moved on.
Connection::~Connection()
{
    if (m_data->engine) {
        // An exception leaving a destructor would terminate the program, so a failed rollback is
        // dropped here.
        try {
            if (m_data->engine->inTransaction())
                m_data->engine->rollback();
        } catch (const com::ComError&) {
        }
        m_data->engine->close();
        m_data->engine.reset();
        ++m_data->generation;
    }
}

QString Connection::Provider() const
{
    return m_data->provider;
}

// Takes any Jet OLEDB version by prefix; of the text given only the kind, Jet or SQL, is kept. The
// name is checked before the open state, so an unknown provider raises ProviderNotFound even on an
// open connection.
void Connection::setProvider(const QString& name)
{
    const QString n = name.trimmed();
    bool jet;
    if (n.startsWith(QStringLiteral("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive))
        jet = true;
    else if (n.compare(QStringLiteral("SQLOLEDB"), Qt::CaseInsensitive) == 0 ||
             n.compare(QStringLiteral("SQLOLEDB.1"), Qt::CaseInsensitive) == 0)
        jet = false;
    else
        raiseAdo(AdoError::ProviderNotFound, QStringLiteral("Provider cannot be found: %1").arg(n));
    if (m_data->engine)
        raiseAdo(AdoError::ObjectOpen, QString());
    if (jet == m_data->jet)
        return;
    m_data->jet = jet;
    m_data->provider = jet ? kJetProvider : kSqlProvider;
    // Properties the new provider lacks go; the ones both have keep their values.
    std::erase_if(m_data->props, [jet](const auto& p) { return canonicalProperty(jet, p.first).isEmpty(); });
}

// A property the provider has but nobody set gives an empty Variant; a name the provider lacks
// raises ItemNotFound.
com::Variant Connection::Property(const QString& name) const
{
    const QString key = canonicalProperty(m_data->jet, name);
    if (key.isEmpty())
        raiseAdo(AdoError::ItemNotFound, QStringLiteral("%1 has no property \"%2\".").arg(m_data->provider, name));
    for (const auto& p : m_data->props)
        if (p.first == key)
            return p.second;
    return com::Variant();
}

void Connection::setProperty(const QString& name, const com::Variant& value)
{
    const QString key = canonicalProperty(m_data->jet, name);
    if (key.isEmpty())
        raiseAdo(AdoError::ItemNotFound, QStringLiteral("%1 has no property \"%2\".").arg(m_data->provider, name));
    // One entry per key: Property() stops at the first match, while ConnectionString() would write
    // out a duplicate too.
    for (auto& p : m_data->props)
        if (p.first == key) {
            p.second = value;
            return;
        }
    m_data->props.emplace_back(key, value);
}

QString Connection::ConnectionString() const
{
    bool persist = false;
    for (const auto& p : m_data->props)
        if (p.first == QStringLiteral("Persist Security Info"))
            persist = truthy(p.second);
    // Passwords leave the text once an Open has succeeded, and stay out after Close, unless
    // Persist Security Info is true. Before that the text is complete, password included.
    const bool hide = m_data->everOpened && !persist;
    QStringList parts;
    parts << detail::formatEntry(QStringLiteral("Provider"), m_data->provider);
    for (const auto& name : propertiesOf(m_data->jet)) {
        for (const auto& p : m_data->props) {
            if (p.first != name || p.second.isEmpty())
                continue;
            if (hide && isPasswordKey(name))
                continue;
            parts << detail::formatEntry(name, textOf(p.second));
        }
    }
    for (const auto& e : m_data->extras)
        if (!(hide && isPasswordKey(e.key)))
            parts << detail::formatEntry(e.key, e.value);
    return parts.join(u';');
}

void Connection::setConnectionString(const QString& text)
{
    if (m_data->engine)
        raiseAdo(AdoError::ObjectOpen, QString());
    // The whole text is parsed before anything changes, so a malformed string leaves the
    // connection as it was. Keys the string does not name keep their earlier values unless a
    // change of provider drops them, and of a repeated key the last value wins.
    std::vector<detail::CsEntry> entries;
    if (!detail::parseConnectionString(text, entries))
        raiseAdo(AdoError::InvalidArgument,
                 QStringLiteral("The connection string is not in the form key=value;key=value."));
    // The provider first, so the other keys are checked against it.
    for (const auto& e : entries)
        if (e.key.compare(QStringLiteral("Provider"), Qt::CaseInsensitive) == 0)
            setProvider(e.value);
    for (const auto& e : entries) {
        // Already applied above; without this skip it would land among the extras and
        // ConnectionString() would write it twice.
        if (e.key.compare(QStringLiteral("Provider"), Qt::CaseInsensitive) == 0)
            continue;
        const QString key = canonicalProperty(m_data->jet, e.key);
        if (!key.isEmpty()) {
            setProperty(key, com::Variant(e.value));
            continue;
        }
        // Keys no property names (a data-link file's "Mode", say) are kept and have no effect.
        bool replaced = false;
        for (auto& x : m_data->extras)
            if (x.key.compare(e.key, Qt::CaseInsensitive) == 0) {
                x.value = e.value;
                replaced = true;
            }
        if (!replaced)
            m_data->extras.push_back(e);
    }
}

int Connection::Mode() const
{
    return m_data->mode;
}

void Connection::setMode(int mode)
{
    if (m_data->engine)
        raiseAdo(AdoError::ObjectOpen, QString());
    if (mode < 0 || mode > 0x3F)
        raiseAdo(AdoError::InvalidArgument, QString());
    m_data->mode = mode;
}

// The engine pointer is itself the open flag, so no separate state has to be kept in step with it.
int Connection::State() const
{
    return m_data->engine ? adStateOpen : adStateClosed;
}

const std::vector<Error>& Connection::Errors() const
{
    return m_data->errors;
}

// The user and password arguments are applied after the connection string and so override what it
// says; empty ones leave it alone. Both are stored as properties and so serve later calls too. The
// last argument is ignored.
void Connection::Open(const QString& connectionString, const QString& userId, const QString& password, int)
{
    if (m_data->engine)
        raiseAdo(AdoError::ObjectOpen, QString());
    if (!connectionString.isEmpty())
        setConnectionString(connectionString);
    if (!userId.isEmpty())
        setProperty(QStringLiteral("User Id"), com::Variant(userId));
    if (!password.isEmpty())
        setProperty(QStringLiteral("Password"), com::Variant(password));
    auto prop = [this](const QString& n) {
        for (const auto& p : m_data->props)
            if (p.first == n)
                return textOf(p.second);
        return QString();
    };
    try {
        if (m_data->jet) {
            m_data->engine = openFileEngine(prop(QStringLiteral("Data Source")),
                                        prop(QStringLiteral("Jet OLEDB:Database Password")),
                                        m_data->mode == adModeRead);
        } else {
            // "SSPI" (or true): the server checks the operating-system account, no password is sent.
            const com::Variant integratedValue(prop(QStringLiteral("Integrated Security")));
            // "SSPI" needs its own test because truthy() does not know it; postgresParameters
            // makes the same test and must agree with this one.
            const bool integrated =
                integratedValue.stringValue().compare(QStringLiteral("SSPI"), Qt::CaseInsensitive) == 0 ||
                truthy(integratedValue);
            m_data->engine = openPostgres(prop(QStringLiteral("Data Source")), prop(QStringLiteral("Initial Catalog")),
                                          prop(QStringLiteral("User Id")), prop(QStringLiteral("Password")),
                                          integrated);
        }
    } catch (const com::ComError& e) {
        m_data->engine.reset();
        // Before the first success ConnectionString() still contains the password, so the text
        // goes through sanitizeConnectionString before it is logged.
        qCWarning(lcAdo).noquote() << "Open failed:" << e.number() << e.description() << "connection:"
                                   << sanitizeConnectionString(ConnectionString());
        m_data->fail(e);
    }
    // Reached only on success, because fail() throws.
    m_data->everOpened = true;
    m_data->errors.clear();
}

void Connection::Close()
{
    if (!m_data->engine)
        raiseAdo(AdoError::ObjectClosed, QString());
    // Taking the engine out first makes State() report closed and moves the generation on before
    // rollback or close can fail. The local pointer destroys the engine on the way out.
    std::unique_ptr<Engine> engine = std::move(m_data->engine);
    ++m_data->generation;
    try {
        if (engine->inTransaction())
            engine->rollback();
    } catch (const com::ComError&) {
        // Closing ends the transaction anyway.
    }
    engine->close();
}

int Connection::BeginTrans()
{
    Engine& e = m_data->open();
    if (e.inTransaction())
        raiseAdo(AdoError::IllegalOperation, QStringLiteral("A transaction is already pending; nesting is not supported."));
    try {
        e.begin();
    } catch (const com::ComError& err) {
        m_data->fail(err);
    }
    // The level of the new transaction; with nesting refused above, it can only be the first.
    return 1;
}

void Connection::CommitTrans()
{
    Engine& e = m_data->open();
    if (!e.inTransaction())
        raiseAdo(AdoError::IllegalOperation, QStringLiteral("No transaction is pending."));
    // A failure is recorded and thrown on; whether a transaction is still pending afterwards is
    // the engine's answer, through InTransaction().
    try {
        e.commit();
    } catch (const com::ComError& err) {
        m_data->fail(err);
    }
}

void Connection::RollbackTrans()
{
    Engine& e = m_data->open();
    if (!e.inTransaction())
        raiseAdo(AdoError::IllegalOperation, QStringLiteral("No transaction is pending."));
    try {
        e.rollback();
    } catch (const com::ComError& err) {
        m_data->fail(err);
    }
}

bool Connection::InTransaction() const
{
    return m_data->engine && m_data->engine->inTransaction();
}

RecordsetPtr Connection::Execute(const QString& text, int32_t* recordsAffected, int options)
{
    // Anything but plain text, such as a stored procedure, is left to Command, which raises its
    // own errors and fills recordsAffected itself.
    if (options != adOptionUnspecified && options != adCmdText) {
        Command cmd;
        // shared_from_this requires that a shared_ptr owns this Connection; otherwise it throws
        // std::bad_weak_ptr.
        cmd.setActiveConnection(shared_from_this());
        cmd.setCommandText(text);
        cmd.setCommandType(options);
        return cmd.Execute(recordsAffected);
    }
    Engine& e = m_data->open();
    auto rs = std::make_shared<Recordset>();
    int64_t affected = 0;
    std::shared_ptr<StatementState> st;
    try {
        st = e.executeScript(text, affected);
    } catch (const com::ComError& err) {
        m_data->fail(err);
    }
    if (recordsAffected)
        *recordsAffected = static_cast<int32_t>(affected);
    // Without a statement the caller still gets a Recordset, not a null pointer, but one attached
    // to nothing. An attached one is given the shared ConnectionData, not the Connection itself.
    if (st)
        rs->attach(m_data, st, nullptr, {}, {}, false, 1);
    return rs;
}

// Turns the properties into libpq's keyword pairs. Empty values are left out, so that libpq
// applies its own defaults for them, and with integrated security a stored password is left out as
// well.
std::vector<std::pair<QString, QString>> postgresParameters(const Connection& connection)
{
    auto prop = [&](const QString& n) {
        for (const auto& p : connection.data()->props)
            if (p.first == n)
                return textOf(p.second);
        return QString();
    };
    const com::Variant integratedValue(prop(QStringLiteral("Integrated Security")));
    const bool integrated =
        integratedValue.stringValue().compare(QStringLiteral("SSPI"), Qt::CaseInsensitive) == 0 ||
        truthy(integratedValue);
    QString host, port;
    detail::splitDataSource(prop(QStringLiteral("Data Source")), host, port);
    std::vector<std::pair<QString, QString>> out;
    auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            out.emplace_back(QString::fromLatin1(key), value);
    };
    add("host", host);
    add("port", port);
    add("dbname", prop(QStringLiteral("Initial Catalog")));
    add("user", prop(QStringLiteral("User Id")));
    if (!integrated)
        add("password", prop(QStringLiteral("Password")));
    return out;
}

} // namespace ado
