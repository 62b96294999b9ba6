/*
 * Runs one client's session on the shared database: it attaches the database, logs the system
 * account in under a tag, checks that the session is still held, and ends it. Login loads the
 * settings, claims the stored session and finishes with LogVerify, which rebuilds the permissions
 * and enumerates groups, names and types again. Stored procedures are reached through Command, so
 * setDatabase has to come before Login. Numbered errors leave through RaiseDataError, which can
 * take their text from the session's language resources and logs it before throwing.
 */
#include "data/Root.h"

#include "data/Events.h"
#include "data/Accounts.h"
#include "data/Clusters.h"
#include "data/Groups.h"
#include "data/Messages.h"
#include "data/Names.h"
#include "data/Properties.h"
#include "data/Registry.h"
#include "data/Types.h"
#include "data/StgMSJET.h"
#include "data/StgMSSQL.h"
#include "data/SuperUser.h"
#include "data/modCollections.h"
#include "data/modPelmoraData.h"
#include "data/queries/storedqueries.h"
#include "data/recur/recur.h"
#include "data/resources/resources.h"
#include "platform/com/classregistry.h"
#include "platform/com/comerror.h"
#include "platform/win32/localeinfo.h"
#include "platform/win32/names.h"
#include "platform/win32/syserror.h"
#include "platform/win32/versioninfo.h"

#include <cerrno>
#include <unistd.h>

namespace PelmoraData {

// 9 gives Pelmora0009.Resources and -5 gives Pelmora-0005.Resources. The value is widened before
// qAbs because the lowest 32-bit number has no positive counterpart in 32 bits.
QString ResourcesProgId(int32_t LCID)
{
    // VB's Format(LCID, "0000"): at least four digits, the sign in front.
    const QString digits = QStringLiteral("%1").arg(qAbs(static_cast<qint64>(LCID)), 4, 10, QLatin1Char('0'));
    return QStringLiteral("Pelmora") + (LCID < 0 ? QStringLiteral("-") : QString()) + digits +
           QStringLiteral(".Resources");
}

// Pads the last two parts to fixed widths, so 2, 5, 17 gives 2.05.017; a longer part is written in
// full.
QString FormatVersion(int32_t Major, int32_t Minor, int32_t Revision)
{
    return QStringLiteral("%1.%2.%3")
        .arg(Major)
        .arg(Minor, 2, 10, QLatin1Char('0'))
        .arg(Revision, 3, 10, QLatin1Char('0'));
}

std::shared_ptr<Root> Root::create()
{
    // The stored queries that every member runs, once for the process.
    static const bool queriesRegistered = [] {
        registerStoredQueries(ado::QueryCatalogue::instance());
        return true;
    }();
    (void)queriesRegistered;
    auto root = std::make_shared<Root>(Token{});
    // Init needs a shared pointer to the Root, and none exists until make_shared returns, so the
    // constructor cannot do this. Without it every database call of the properties would raise
    // object not set.
    root->m_properties->Init(root);
    return root;
}

namespace {

// The pack of the language (the user's locale for 0), else the built-in English table.
TravinLib::IResourcesPtr resourcesOf(int32_t lcid)
{
    if (lcid == 0)
        lcid = win32::userDefaultLCID();
    auto pack = com::query<TravinLib::IResources>(com::ClassRegistry::instance().tryCreate(ResourcesProgId(lcid)));
    if (pack)
        return pack;
    // This fallback means that callers never get null, whichever language they ask for.
    return std::make_shared<PelmoraData::Resources>();
}

} // namespace

TravinLib::IResourcesPtr LanguageResources()
{
    int32_t lcid = 0;
    // A settings key that cannot be opened, or a setting that is no number, leaves lcid at 0 and
    // so selects the user's locale. The Root constructor lets the same errors out.
    try {
        Registry settings;
        const com::Variant v = settings.Value(kSettingLCID);
        if (com::IsNumeric(v))
            lcid = com::CLng(v);
    } catch (const com::ComError&) {
    }
    return resourcesOf(lcid);
}

Root::Root(Token)
{
    int32_t lcid = 0;
    {
        Registry settings;
        lcid = com::CLng(settings.Value(kSettingLCID)); // text that is no number raises 13
        const com::Variant logging = settings.Value(kSettingLogging);
        // A logging setting that is no number means level 0 rather than an error, unlike the
        // language setting above.
        logState().level = com::IsNumeric(logging) ? com::CLng(logging) : 0;
        // The application log is syslog, which needs no start.
    }
    // shared_from_this does not work inside a constructor, so anything that needs the session has
    // to wait for create.
    m_properties = std::make_shared<PelmoraData::Properties>();
    m_resources = resourcesOf(lcid);
}

Root::~Root()
{
    if (!m_database)
        return;
    // An exception that left the destructor would end the process, so everything is caught here,
    // even a failure to write the log. The last shared pointer is already gone, so Logout must not
    // use shared_from_this or the Create methods, which would throw.
    try {
        Velkor::TransactionPtr xact = m_database->StartTransaction(true, kTerminateLabel);
        Logout();
        xact->Done(true, true);
    } catch (const com::ComError& e) {
        // The stored session may stay marked as logged in; say so where the installation looks.
        try {
            // The cast to unsigned makes a negative error number print as plain hex digits, such
            // as 80047D00, without a minus sign.
            WriteLog(1, QStringLiteral("ERROR: %1 failed: %2(x%3)")
                            .arg(kTerminateLabel, e.description(),
                                 QString::number(static_cast<uint32_t>(e.number()), 16).toUpper()));
        } catch (...) {
        }
    } catch (...) {
    }
}

// Like the other collection makers below, this returns a new object on each call, bound to the
// session. shared_from_this requires that a shared pointer owns the Root, which create provides.
std::shared_ptr<Groups> Root::CreateGroups()
{
    auto groups = std::make_shared<Groups>();
    groups->Init(shared_from_this());
    return groups;
}

std::shared_ptr<Types> Root::CreateTypes()
{
    auto types = std::make_shared<Types>();
    types->Init(shared_from_this());
    return types;
}

std::shared_ptr<Events> Root::CreateEvents()
{
    auto events = std::make_shared<Events>();
    events->Init(shared_from_this());
    return events;
}

std::shared_ptr<Clusters> Root::CreateClusters()
{
    auto clusters = std::make_shared<Clusters>();
    clusters->Init(shared_from_this());
    return clusters;
}

std::shared_ptr<Names> Root::CreateNames()
{
    auto names = std::make_shared<Names>();
    names->Init(shared_from_this());
    return names;
}

std::shared_ptr<Accounts> Root::CreateAccounts()
{
    auto accounts = std::make_shared<Accounts>();
    accounts->Init(shared_from_this());
    return accounts;
}

std::shared_ptr<Messages> Root::CreateMessages()
{
    auto messages = std::make_shared<Messages>();
    messages->Init(shared_from_this());
    return messages;
}

std::shared_ptr<PelmoraData::SuperUser> Root::SuperUser(const QString& Passwd)
{
    // Within Root the bare name SuperUser means this method, so the class needs its namespace in
    // front.
    return PelmoraData::SuperUser::create()->Start(shared_from_this(), Passwd);
}

PelmoraInterfaces::IRecurringPtr Root::CreateRecurring(int32_t NewMode)
{
    return NewRecurring(NewMode);
}

void Root::setDatabase(Velkor::DatabasePtr NewDB)
{
    // Null detaches the database, after which requireDatabase raises object not set.
    m_database = std::move(NewDB);
    if (!m_database)
        return;
    try {
        Registry settings;
        const com::Variant password = settings.Value(kSettingDatabasePassword);
        if (password.isString())
            m_database->setPassword(password.stringValue());
    } catch (...) {
        // The password never makes attaching fail.
    }
}

namespace {

// Which provider a provider name or number asks for: 1 the file engine, 2 the server, 0 neither.
int storageKind(const com::Variant& Provider)
{
    if (Provider.isNumber()) {
        // Compared as a double, so 1.4 is refused and not rounded to 1.
        const double n = com::CDbl(Provider);
        return n == 1 ? 1 : n == 2 ? 2 : 0;
    }
    if (!Provider.isString())
        return 0;
    const QString name = Provider.stringValue().trimmed();
    // The file engine is matched by prefix, so Microsoft.Jet.OLEDB.4.0 counts; the server names
    // below must match as a whole.
    if (name.startsWith(QStringLiteral("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive))
        return 1;
    if (name.compare(ado::kSqlProvider, Qt::CaseInsensitive) == 0 ||
        name.compare(QStringLiteral("SQLOLEDB"), Qt::CaseInsensitive) == 0)
        return 2;
    return 0;
}

QString providerText(const com::Variant& v)
{
    // The text goes into an error message, so a value that cannot be converted falls back to
    // debugText; a second error here would hide the real one.
    try {
        return v.isNothingLike() || v.isObject() ? v.debugText() : com::CStr(v);
    } catch (const com::ComError&) {
        return v.debugText();
    }
}

} // namespace

// Takes a provider number or name, a Database, or a connection string. A number or name yields a
// storage with no database attached, while a Database is judged by its own Provider and attached
// to the result.
TravinLib::ITravinStoragePtr Root::Storage(const com::Variant& Provider)
{
    Velkor::DatabasePtr database;
    com::Variant choice = Provider;
    if (Provider.isObject()) {
        database = std::dynamic_pointer_cast<Velkor::Database>(Provider.objectValue());
        if (database)
            choice = com::Variant(database->Provider());
    }
    TravinLib::ITravinStoragePtr storage;
    switch (storageKind(choice)) {
    case 1: storage = std::make_shared<StgMSJET>(); break;
    case 2: storage = std::make_shared<StgMSSQL>(); break;
    default: break;
    }
    if (storage) {
        if (database)
            storage->setDatabase(database);
        return storage;
    }
    // A connection string makes a new Database. A bare name of some other provider is refused
    // here: it would otherwise become an empty file database of the default provider.
    if (database || !choice.isString() || !choice.stringValue().contains(u'='))
        throw com::ComError(ado::adoErrorNumber(ado::AdoError::ProviderNotFound), kLibraryTitle,
                            QStringLiteral("Provider cannot be found: %1").arg(providerText(choice)));
    auto created = std::make_shared<Velkor::Database>();
    created->Connection()->setConnectionString(choice.stringValue()); // an unknown provider: 3706 naming it
    // The second pass judges the Database by this property, so it must be set before the call
    // below.
    created->setProvider(created->Connection()->Provider());
    // The call nests only once: with a Database given, Storage either returns a storage or throws.
    return Storage(com::Variant(com::ObjectPtr(created)));
}

TravinLib::IResourcesPtr Root::Resources(int32_t LCID)
{
    if (LCID == 0)
        return m_resources;
    auto pack = com::query<TravinLib::IResources>(com::ClassRegistry::instance().tryCreate(ResourcesProgId(LCID)));
    // A language without a pack gets the session's own resources here, not the built-in English
    // table that resourcesOf falls back to.
    return pack ? pack : m_resources;
}

void Root::setResources(int32_t LCID, TravinLib::IResourcesPtr NewRes)
{
    (void)LCID;
    // The new table replaces the session's resources whatever LCID says. After a null one,
    // RaiseDataError called without a description raises object not set.
    m_resources = std::move(NewRes);
}

Velkor::DatabasePtr Root::requireDatabase() const
{
    if (!m_database)
        com::raiseVb(com::vbeObjectNotSet, kLibraryTitle);
    return m_database;
}

Velkor::TransactionPtr Root::StartTransaction(bool RW, const QString& LogInfo)
{
    // Starting comes first, so m_lastLogInfo and the log name only transactions that really began.
    Velkor::TransactionPtr xact = requireDatabase()->StartTransaction(RW, LogInfo);
    m_lastLogInfo = LogInfo;
    WriteLog(2, QStringLiteral("XACT.START:") + LogInfo);
    return xact;
}

namespace {

// The account row of a login as spUserQueryByName finds it.
struct AccountRow {
    bool found = false;
    bool sameCase = false; // the stored login is spelled exactly as asked
    int32_t session = 0;
    int32_t nameId = 0;
};

// Asked for "ann" while "Ann" is stored, the result has found true and sameCase false, so callers
// must test both. Without a row the numbers stay 0.
AccountRow queryAccount(Root& root, const QString& account)
{
    AccountRow row;
    ado::RecordsetPtr rs = OpenQuery(root, QStringLiteral("spUserQueryByName"), {account});
    if (!rs->isEOF()) {
        const ado::Fields& f = rs->fields();
        row.found = true;
        row.sameCase = FieldString(f, QStringLiteral("UserName")) == account;
        row.session = FieldLong(f, QStringLiteral("UserSession"));
        row.nameId = FieldLong(f, QStringLiteral("NameID"));
    }
    rs->Close();
    return row;
}

} // namespace

int32_t Root::Login(int32_t Tag, const com::Variant& AttachName)
{
    SetLogFields(LogTag::Root, QStringLiteral("Login"));
    QString text = QStringLiteral("Tag=") + QString::number(Tag);
    const bool attach = !AttachName.isMissing();
    if (attach)
        text += QStringLiteral(", AttachName=") +
                (AttachName.isString() || AttachName.isNumber() ? com::CStr(AttachName) : QString());
    WriteLog(1, text);
    // An empty cache counts as not loaded, so a database without settings is asked again at each
    // Login.
    if (m_properties->Count() == 0)
        m_properties->Query();
    // Tag 0 asks for the settings only: no account is looked up and no session is started.
    if (Tag == 0)
        return 0;

    m_user = GetAccountName();
    // The accounts table compares logins without regard to letter case, the system does not:
    // "Ann" must not log in as (or take over the slot of) "ann".
    {
        const AccountRow row = queryAccount(*this, m_user);
        if (row.found && !row.sameCase)
            RaiseDataError(this, 4090);
    }
    if (attach)
        CreateAccounts()->addNew(m_user, AttachName, true);

    ado::CommandPtr start = Command(QStringLiteral("spUserSessionStart"));
    // Neither parameter is given a name here, so their order matters: account first, then tag.
    start->parameters().Append(UserParameter(start->CreateParameter()));
    start->parameters().Append(
        start->CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0, com::Variant(Tag)));
    int32_t changed = 0;
    ado::RecordsetPtr rs = start->Execute(&changed);
    if (rs && rs->State() == ado::adStateOpen)
        rs->Close();
    // No changed row means the session was not obtained. Login stops before m_sessionTag is set,
    // so the refused tag is never taken for this client's own.
    if (changed == 0)
        RaiseDataError(this, 4090);
    m_sessionTag = Tag;
    // A super-user session that ended without its release left the account at name 1.
    RepairSuperUserSession(*this, m_user);

    // Read again because the repair may have changed the account's name number since the first
    // query.
    const AccountRow row = queryAccount(*this, m_user);
    if (row.found)
        m_nameId = row.nameId;
    if (m_nameId == 0)
        RaiseDataError(this, 4090);

    LogVerify(0);
    WriteLog(2, QStringLiteral("Done"));
    return m_nameId;
}

// Confirms that the account and its session are still this client's, then rebuilds the
// permissions. Both checks that raise 95 come before Clear, so a failed check leaves the earlier
// permissions as they were. Before a login, with m_nameId at 0, it does nothing.
void Root::LogVerify(int32_t ReloadGroup)
{
    SetLogFields(LogTag::Root, QStringLiteral("LOGVERIFY"));
    WriteLog(2, QStringLiteral("ReloadPermissions=") + QString::number(ReloadGroup));
    if (m_nameId == 0)
        return;

    const QString account = GetAccountName();
    const AccountRow stored = queryAccount(*this, account);
    // A row spelled otherwise is another login's account.
    if (!stored.found || !stored.sameCase)
        RaiseDataError(this, 95);
    // With own tag 7 and 8 in the row, another login has taken the account over, and 95 is raised.
    // An own tag of 0 skips the comparison.
    if (m_sessionTag != 0 && stored.session != m_sessionTag)
        RaiseDataError(this, 95);

    // The role and the ownership entries use the name of m_user, while the group list is read for
    // the system account. If the row of m_user is missing, the number from Login serves instead.
    const AccountRow own = queryAccount(*this, m_user);
    const int32_t name = own.found ? own.nameId : m_nameId;

    m_permissions.Clear();
    // A membership taken away since the last check no longer counts.
    m_permissions.ClearOwned();
    m_permissions.setUserRole(CreateNames()->Role(name));
    EnumerateRows(OpenQuery(*this, QStringLiteral("spUserQueryGroups"), {account}), [&](const ado::Fields& f) {
        const int32_t group = FieldLong(f, QStringLiteral("GroupID"));
        if (group != 0)
            m_permissions.setOwned(group, name);
    });

    CreateGroups()->Enumerate();
    CreateNames()->Enumerate(ReloadGroup);
    CreateTypes()->Enumerate(ReloadGroup);

    // The owner lists are turned into text only when logging is on.
    if (logState().level > 0) {
        WriteLog(1, QStringLiteral("UserGroups:") + m_permissions.OwnedText());
        WriteLog(1, QStringLiteral("NameOwners:") + m_permissions.NameOwnerText());
        WriteLog(1, QStringLiteral("TypeOwners:") + m_permissions.TypeOwnerText());
        WriteLog(1, QStringLiteral("UserName=") + QString::number(name));
    }
    WriteLog(2, QStringLiteral("Done"));
}

void Root::Logout()
{
    SetLogFields(LogTag::Root, QStringLiteral("LOGOUT"));
    WriteLog(2, QString());
    // After a successful logout m_user is empty, so a second call, such as the destructor's,
    // changes nothing.
    if (m_user.isEmpty())
        return;
    // The stored session is cleared only while it is still this client's: after a login with
    // the same account elsewhere, this logout (the one that follows error 95 too) must not end it.
    ado::CommandPtr cmd = Command(QStringLiteral("spUserSessionStop"));
    cmd->parameters().Append(UserParameter(cmd->CreateParameter()));
    cmd->parameters().Append(cmd->CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0,
                                                  com::Variant(m_sessionTag)));
    cmd->Execute();
    // Cleared only after the command has run: UserParameter reads m_user, and after a failure
    // Logout can be tried again.
    m_user.clear();
    WriteLog(2, QStringLiteral("Done"));
}

QString Root::Version() const
{
    // The address of a function in this library leads to the module that contains it, so the
    // version is the library's and not that of the program that loaded it. Without version data
    // the result is 0.00.000.
    const QString file = win32::moduleFileName(reinterpret_cast<const void*>(&FormatVersion));
    const std::optional<win32::FileVersion> v = win32::readFileVersion(file);
    if (!v)
        return FormatVersion(0, 0, 0);
    return FormatVersion(v->major, v->minor, v->revision);
}

ado::RecordsetPtr Root::RecordSet(const QString& Name, bool Writable)
{
    return requireDatabase()->RecordSet(Name, !Writable);
}

ado::CommandPtr Root::Command(const QString& Name)
{
    return requireDatabase()->Command(Name, ado::adCmdStoredProc);
}

// Fills in the parameter it is given and returns the same object, so the call can sit directly
// inside Append.
ado::ParameterPtr Root::UserParameter(const ado::ParameterPtr& Parameter) const
{
    Parameter->setDirection(ado::adParamInput);
    Parameter->setType(ado::DataType::adBSTR);
    // An empty account still gets size 1, as ADO refuses variable-length text of size 0; "ann"
    // gets 3.
    Parameter->setSize(m_user.isEmpty() ? 1 : static_cast<int>(m_user.size()));
    Parameter->setValue(com::Variant(m_user));
    return Parameter;
}

QString Root::GetAccountName()
{
    const QString name = win32::loginName();
    if (name.isEmpty()) {
        // A shared stand-in name would let every such user act as one account.
        throw com::ComError(win32::systemErrorNumber(ENOENT), QStringLiteral("Win32"),
                            QStringLiteral("The system has no account name for user id %1.").arg(getuid()));
    }
    return name;
}

// Returns only for number 0; otherwise it throws, and callers rely on that to stop. A given
// description is used as it stands, and root may then be null; without one the text comes from the
// session's resources.
void RaiseDataError(Root* root, int32_t Number, const QString& Source, const QString& Description)
{
    if (Number == 0)
        return;
    const QString source = Source.isEmpty() ? kLibraryTitle : Source;
    QString text = Description;
    if (text.isEmpty()) {
        if (!root)
            com::raiseVb(com::vbeObjectNotSet, kLibraryTitle);
        TravinLib::IResourcesPtr res = root->Resources(0);
        if (!res)
            com::raiseVb(com::vbeObjectNotSet, kLibraryTitle);
        text = res->GetString(Number);
    }
    // The log shows the number as passed in, so 4090 appears as (xFFA), while the exception
    // carries the result of appErrorNumber.
    WriteLog(1, QStringLiteral("ERROR: ") + text + QStringLiteral("(x") +
                    QString::number(static_cast<uint32_t>(Number), 16).toUpper() + QLatin1Char(')'));
    throw com::ComError(com::appErrorNumber(Number), source, text);
}

} // namespace PelmoraData
