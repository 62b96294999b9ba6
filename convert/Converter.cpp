#include "convert/Converter.h"

#include "connection/transaction.h"
#include "convert/clsPopulate.h"
#include "convert/clsRel309.h"
#include "convert/clsRel400.h"
#include "connection/database.h"
#include "data/Accounts.h"
#include "data/Groups.h"
#include "data/clsPermissions.h"
#include "data/Names.h"
#include "data/Properties.h"
#include "data/Registry.h"
#include "data/Root.h"
#include "data/SuperUser.h"
#include "data/Types.h"
#include "platform/com/classregistry.h"
#include "platform/com/comerror.h"

namespace PelmoraConvert {

namespace {

const QString kLocation = QStringLiteral("Convert");
const QString kPropertyLocation = QStringLiteral("Convert.Get_Property");
const QString kPasswordRow = QStringLiteral("Password");
constexpr int32_t kSuperUserName = 1;
constexpr int32_t kErrUnknownUser = 4090;
// VB's "Internal error", for a failure that is not one of the system's numbered errors.
constexpr int32_t kErrInternal = 51;

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// A T_Properties value as the column keeps it: text, or Null for nothing.
com::Variant propertyValue(const com::Variant& v)
{
    return v.isNothingLike() ? com::Variant::null() : com::Variant(com::CStr(v));
}

ado::ParameterPtr textParameter(const ado::CommandPtr& cmd, const com::Variant& value)
{
    const int size = value.isString() ? qMax(1, static_cast<int>(value.stringValue().size())) : 1;
    return cmd->CreateParameter(QString(), ado::DataType::adVarWChar, ado::adParamInput, size, value);
}

// The activity indexes that serve the listings alone. Kept row by row, every batch of activities
// reads, journals and rewrites nearly all of their pages (each name's rows lie apart from the
// next name's), which made the batches most of a conversion's time; the file engine builds them
// once after the last batch instead. "ixEvtCluster" stays: the readers find the members of a
// shared activity through it.
const QStringList kListingIndexes{QStringLiteral("T_NamesT_Events"), QStringLiteral("ixEvtLength"),
                                  QStringLiteral("T_TypesT_Events")};
// Holds the statements of the listing indexes while they are set aside. The file's upgrade at each
// open leaves a file holding it alone (it would otherwise add two of them back at every batch).
const QString kSetAsideTable = QStringLiteral("T_ConvertIndexes");

bool isFileEngine(const Velkor::Database& db)
{
    return db.Provider().contains(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive);
}

} // namespace

Converter::Converter()
{
    WriteAppLog(QStringLiteral("Convert: AppStart"));
    m_root = com::ClassRegistry::instance().createAs<PelmoraData::Root>(PelmoraData::kRootProgId);
    m_destination = std::make_shared<Velkor::Database>();
    m_source = std::make_shared<Velkor::Database>();
    WriteAppLog(QStringLiteral("Convert: built database connections"));
    m_release309 = [](Converter& converter) -> IFilterPtr {
        return std::make_shared<clsRel309>([&converter] { return converter.PrivateTypeID(); });
    };
    m_release400 = [](Converter& converter) -> IFilterPtr {
        return std::make_shared<clsRel400>([&converter] { return converter.PrivateTypeID(); });
    };
}

Converter::~Converter()
{
    m_itemLog.reset();
}

void Converter::setSource(Velkor::DatabasePtr NewSource)
{
    m_source = std::move(NewSource);
    // Only a connection that names a database can be read; without one the caller asks for the
    // demonstration data.
    bool named = false;
    if (m_source) {
        try {
            named = !com::CStr(m_source->Connection()->Property(QStringLiteral("Data Source"))).isEmpty();
        } catch (const com::ComError&) {
            named = false;
        }
    }
    m_demonstration = !named;
}

void Converter::setDestination(Velkor::DatabasePtr NewDestination)
{
    m_destination = std::move(NewDestination);
}

void Converter::setReaders(FilterFactory Release309, FilterFactory Release400)
{
    m_release309 = std::move(Release309);
    m_release400 = std::move(Release400);
}

IFilterEventsPtr Converter::self()
{
    if (std::shared_ptr<Converter> owner = weak_from_this().lock())
        return owner;
    // Not held by a shared pointer (a caller's own object): hand it out without owning it.
    return IFilterEventsPtr(IFilterEventsPtr(), static_cast<IFilterEvents*>(this));
}

void Converter::OnItem(int32_t ItemType, const QString& ItemName)
{
    m_events.raise(&ConvertEvents::OnItem, ItemTypeText(m_root, ItemType), ItemName);
}

void Converter::OnError(int32_t ItemType, const QString& ItemName)
{
    m_events.raise(&ConvertEvents::OnError, ItemTypeText(m_root, ItemType), ItemName);
}

void Converter::RaiseAction(int32_t textId)
{
    m_events.raise(&ConvertEvents::OnAction, GetString(m_root, textId));
}

void Converter::Convert()
{
    bool converted = false;
    int32_t number = 0;
    QString text;
    try {
        if (!m_destination)
            com::raiseVb(com::vbeObjectNotSet, kAppTitle);
        m_root->setDatabase(m_destination);
        WriteAppLog(QStringLiteral("Starting convert:") + (m_source ? m_source->Name() : QString()) +
                    QStringLiteral("->") + m_destination->Name());
        if (m_demonstration) {
            RunDemonstration();
            converted = true;
        } else {
            WriteAppLog(QStringLiteral("Release 3.09: "));
            converted = RunFilter(m_release309);
            WriteAppLog(boolText(converted));
            WriteAppLog(QStringLiteral("Release 4.00: "));
            if (!converted)
                converted = RunFilter(m_release400);
            WriteAppLog(boolText(converted));
        }
    } catch (const com::ComError& e) {
        converted = false;
        number = e.number();
        text = e.description();
    } catch (const std::exception& e) {
        converted = false;
        number = kErrInternal;
        text = QString::fromLocal8Bit(e.what());
    }
    // A failed run closes its item log too, so that the lines written so far reach the disk.
    m_itemLog.reset();
    if (!converted)
        RaiseAppError(m_root, kErrCannotConvert, QString(),
                      GetString(m_root, kErrCannotConvert) + QLatin1Char('(') + text + QStringLiteral("/x") +
                          HexNumber(number) + QLatin1Char(')'));
}

bool Converter::RunFilter(const FilterFactory& factory)
{
    IFilterPtr filter = factory ? factory(*this) : nullptr;
    if (!filter || !filter->Detect(m_source ? m_source->Connection() : nullptr))
        return false;
    WriteAppLog(QStringLiteral("Detected: ") + filter->Name());

    if (m_logFile.isEmpty()) {
        StateFolder(true);
        m_logFile = DefaultItemLogPath();
    }
    m_itemLog.reset();
    m_itemLog = std::make_unique<ItemLog>(m_logFile);

    filter->setClient(self());
    filter->setRoot(m_root);

    Velkor::TransactionPtr unit = m_root->StartTransaction(true, kLocation);
    WriteAppLog(QStringLiteral("StartTransaction"));
    ConvertProperties(filter.get());
    std::shared_ptr<PelmoraData::SuperUser> session = LoginSuperUser(filter.get());
    unit->Done(true, true);

    const int32_t demonstrationName = ConvertItems(*filter);

    unit = m_root->StartTransaction(true, kLocation);
    session->End();
    session.reset();
    SettleAccount(demonstrationName);
    unit->Done(true, true);

    m_itemLog.reset();
    WriteAppLog(QStringLiteral("Transaction committed"));
    return true;
}

void Converter::RunDemonstration()
{
    Velkor::TransactionPtr unit = m_root->StartTransaction(true, kLocation);
    WriteAppLog(QStringLiteral("StartTransaction"));
    ConvertProperties(nullptr);
    std::shared_ptr<PelmoraData::SuperUser> session = LoginSuperUser(nullptr);
    unit->Done(true, true);

    unit = m_root->StartTransaction(true, kLocation);
    WriteAppLog(QStringLiteral("Populating database..."));
    const int32_t demonstrationName = std::make_shared<clsPopulate>()->Populate(m_root);
    unit->Done(true, false);

    unit = m_root->StartTransaction(true, kLocation);
    session->End();
    session.reset();
    SettleAccount(demonstrationName);
    unit->Done(true, true);
    WriteAppLog(QStringLiteral("Transaction committed"));
}

void Converter::ConvertProperties(IFilter* filter)
{
    if (filter) {
        RaiseAction(ctxReadProperties);
        filter->GetProperties(nullptr);
    }
    const std::shared_ptr<PelmoraData::Properties> properties = m_root->Properties();
    // The settings the new database already holds count as well as those the reader copied.
    properties->Query();
    bool backlog = false;
    try {
        backlog = !properties->Item(com::Variant(QStringLiteral("Backlog"))).isEmpty();
    } catch (const com::ComError&) {
        backlog = false;
    }
    if (!backlog)
        properties->Add(QStringLiteral("Backlog"), QStringLiteral("0"));
    // The code name of the current schema replaces the one copied from the source.
    properties->Add(QStringLiteral("Version"), QStringLiteral("Osprey"));
    properties->Add(QStringLiteral("Patched"), m_root->Version());
    WriteAppLog(QStringLiteral("Properties converted"));
}

std::shared_ptr<PelmoraData::SuperUser> Converter::LoginSuperUser(IFilter* filter)
{
    try {
        m_root->Login(1);
    } catch (const com::ComError& e) {
        if (e.number() != com::appErrorNumber(kErrUnknownUser))
            throw com::ComError(e.number(), kAppTitle, e.description());
        // A login the new database does not know gets an account on the super-user name.
        try {
            m_root->Login(1, com::Variant(kSuperUserName));
        } catch (const com::ComError& second) {
            throw com::ComError(second.number(), kAppTitle, second.description());
        }
    }

    std::shared_ptr<PelmoraData::Root> root = filter ? filter->Root() : m_root;
    if (!root)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    std::shared_ptr<PelmoraData::SuperUser> session = root->SuperUser(QString());

    // The starting password is the installation's; without it the database keeps none. A database
    // that already has one (copied from the source) keeps it: the old password "" does not match.
    const com::Variant password = PelmoraData::Registry().Value(kSettingSuperUserPassword);
    if (password.isString() && !password.stringValue().isEmpty())
        session->ChangePassword(QString(), password.stringValue());
    WriteAppLog(QStringLiteral("Login"));

    m_root->LogVerify(0);
    m_root->CreateGroups()->Enumerate();
    m_root->CreateNames()->Enumerate(1);
    m_root->CreateTypes()->Enumerate(1);
    return session;
}

int32_t Converter::ConvertItems(IFilter& filter)
{
    Velkor::TransactionPtr unit = m_root->StartTransaction(true, kLocation);

    RaiseAction(ctxReadHollydays);
    {
        QStringList lost;
        filter.GetHollydays(lost);
    }
    WriteAppLog(QStringLiteral("Hollydays converted"));

    WriteAppLog(QStringLiteral("Converting Groups"));
    RaiseAction(ctxReadGroups);
    {
        // The built-in groups in the current language.
        const auto groups = m_root->CreateGroups();
        groups->Update(1, GetString(m_root, ctxAdministrators), 1);
        groups->Update(2, GetString(m_root, ctxManagers), 1);
        groups->Update(3, GetString(m_root, ctxUsers), 1);
        QStringList lost;
        filter.GetGroups(lost);
        LogLost(lost, KindTextId(eitGroup), ctxReasonNoGroup, ctxActionDeleted);
    }
    GrantEveryGroup();

    WriteAppLog(QStringLiteral("Converting EventTypes"));
    m_privateTypeID = 0;
    try {
        m_privateTypeID =
            com::CLng(com::Variant(m_root->Properties()->Item(com::Variant(QStringLiteral("EventType.PrivateAppID")))));
    } catch (const com::ComError&) {
        m_privateTypeID = 0;
    }
    RaiseAction(ctxReadEventTypes);
    {
        QStringList lost;
        filter.GetEventTypes(lost);
        LogLost(lost, KindTextId(eitEventType), ctxReasonNoGroup, ctxActionDeleted);
    }

    WriteAppLog(QStringLiteral("Converting Names"));
    RaiseAction(ctxReadNames);
    {
        QStringList lost;
        filter.GetNames(lost);
        LogLost(lost, KindTextId(eitName), ctxReasonNoGroup, ctxActionDeleted);
    }
    unit->Done(true, false);

    WriteAppLog(QStringLiteral("Converting Events"));
    SetListingIndexesAside();
    // Each batch in a unit of work of its own, so that a large database never sits in one.
    bool done = false;
    while (!done) {
        unit = m_root->StartTransaction(true, kLocation);
        RaiseAction(ctxReadEvents);
        QStringList lost;
        done = filter.GetEvents(lost);
        LogLost(lost, KindTextId(eitEvent), ctxReasonNoResource, ctxActionDeleted);
        unit->Done(true, true);
    }
    RebuildListingIndexes();

    WriteAppLog(QStringLiteral("Converting Accounts"));
    unit = m_root->StartTransaction(true, kLocation);
    RaiseAction(ctxReadAccounts);
    {
        QStringList lost;
        filter.GetAccounts(lost);
        LogLost(lost, KindTextId(eitAccount), ctxReasonNotSpecified, ctxActionNotSpecified);
    }
    WriteAppLog(QStringLiteral("Conversion done"));
    unit->Done(true, false);
    return 0;
}

void Converter::SetListingIndexesAside()
{
    const Velkor::DatabasePtr db = m_root->Database();
    if (!db || !isFileEngine(*db))
        return;
    Velkor::TransactionPtr unit = m_root->StartTransaction(true, kLocation);
    // Their statements as the file holds them, so that the rebuild gives back the same indexes.
    QStringList names;
    QStringList statements;
    ado::RecordsetPtr rs = db->Command(QStringLiteral(R"(SELECT "name", "sql" FROM sqlite_master)"
                                                      R"( WHERE type = 'index' AND tbl_name = 'T_Events' AND sql IS NOT NULL)"),
                                       ado::adCmdText)
                               ->Execute();
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QString name = com::CStr((*rs)(QStringLiteral("name")));
        if (kListingIndexes.contains(name)) {
            names << name;
            statements << com::CStr((*rs)(QStringLiteral("sql")));
        }
    }
    rs->Close();
    if (!names.isEmpty()) {
        db->Execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "%1" ("IndexSql" TEXT NOT NULL))").arg(kSetAsideTable));
        for (const QString& sql : statements) {
            ado::CommandPtr keep = db->Command(
                QStringLiteral(R"(INSERT INTO "%1" ("IndexSql") VALUES (?))").arg(kSetAsideTable), ado::adCmdText);
            keep->parameters().Append(textParameter(keep, com::Variant(sql)));
            keep->Execute();
        }
        for (const QString& name : names)
            db->Execute(QStringLiteral(R"(DROP INDEX "%1")").arg(name));
    }
    unit->Done(true, true);
}

void Converter::RebuildListingIndexes()
{
    const Velkor::DatabasePtr db = m_root->Database();
    if (!db || !isFileEngine(*db))
        return;
    Velkor::TransactionPtr unit = m_root->StartTransaction(true, kLocation);
    ado::RecordsetPtr rs =
        db->Command(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '%1'").arg(kSetAsideTable),
                    ado::adCmdText)
            ->Execute();
    const bool setAside = !rs->isEOF();
    rs->Close();
    if (setAside) {
        QStringList statements;
        rs = db->Command(QStringLiteral(R"(SELECT "IndexSql" FROM "%1")").arg(kSetAsideTable), ado::adCmdText)->Execute();
        for (; !rs->isEOF(); rs->MoveNext())
            statements << com::CStr((*rs)(QStringLiteral("IndexSql")));
        rs->Close();
        for (const QString& sql : statements)
            db->Execute(sql);
        db->Execute(QStringLiteral(R"(DROP TABLE "%1")").arg(kSetAsideTable));
        // Dropping took their planner statistics; in a file that keeps some, the table's indexes
        // are measured again, so that the planner does not weigh them against the others blindly.
        rs = db->Command(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'"),
                         ado::adCmdText)
                 ->Execute();
        const bool measured = !rs->isEOF();
        rs->Close();
        if (measured)
            db->Execute(QStringLiteral(R"(ANALYZE "T_Events")"));
    }
    unit->Done(true, true);
}

void Converter::GrantEveryGroup()
{
    // The converting login's name belongs to the built-in groups only, while the old database's
    // names and types may belong to any of its groups: for this session alone, and in memory
    // only, the name counts as a member of every group, so that every complete activity is
    // carried whatever group owns its name or type. Nothing of this reaches the new database.
    const Velkor::DatabasePtr db = m_root->Database();
    if (!db)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    const int32_t name = m_root->UserName();
    ado::RecordsetPtr rs = db->Command(QStringLiteral(R"(SELECT "GroupID" FROM "T_Groups")"), ado::adCmdText)->Execute();
    for (; !rs->isEOF(); rs->MoveNext())
        m_root->Permissions().setOwned(com::CLng((*rs)(QStringLiteral("GroupID"))), name);
    rs->Close();
}

void Converter::SettleAccount(int32_t demonstrationName)
{
    std::shared_ptr<PelmoraData::Accounts> accounts = m_root->CreateAccounts();
    // Only a login that the super-user step put on the super-user name is settled.
    if (m_root->UserName() == kSuperUserName) {
        const QString user = m_root->User();
        int32_t name = demonstrationName;
        if (name == 0) {
            int32_t userKey = 0;
            int32_t session = 0;
            com::Variant nameKey;
            accounts->Query(user, userKey, session, nameKey);
            name = nameKey.isNumber() ? com::CLng(nameKey) : 0;
        }
        if (name != 0) {
            WriteAppLog(QStringLiteral("Attach: ") + user + QLatin1Char(':') + QString::number(name));
            accounts->Attach(name, user);
        } else {
            WriteAppLog(QStringLiteral("Remove: ") + user);
            accounts->Remove(user);
        }
    }
    accounts.reset();
    m_root->Logout();
}

void Converter::LogLost(const QStringList& lost, int32_t kind, int32_t reason, int32_t action)
{
    for (const QString& item : lost)
        m_itemLog->LogLostItem(m_root, kind, reason, action, QString(), item);
}

com::Variant Converter::Property(const QString& Name)
{
    // The password row holds a hash that nobody outside the data layer reads.
    if (Name.compare(kPasswordRow, Qt::CaseInsensitive) == 0)
        return com::Variant();
    if (!m_destination)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    m_root->setDatabase(m_destination);
    Velkor::TransactionPtr unit = m_destination->StartTransaction(false, kPropertyLocation);
    ado::CommandPtr cmd = m_destination->Command(
        QStringLiteral(R"(SELECT "Value" FROM "T_Properties" WHERE "Name" = ?)"), ado::adCmdText);
    cmd->parameters().Append(textParameter(cmd, com::Variant(Name)));
    ado::RecordsetPtr rs = cmd->Execute();
    const com::Variant value = rs->isEOF() ? com::Variant() : rs->fields().Item(QStringLiteral("Value")).Value();
    rs->Close();
    unit->Done(false, true);
    return value;
}

void Converter::setProperty(const QString& Name, const com::Variant& NewValue)
{
    if (!m_destination)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    m_root->setDatabase(m_destination);
    Velkor::TransactionPtr unit = m_destination->StartTransaction(true, kPropertyLocation);
    if (Name.compare(kPasswordRow, Qt::CaseInsensitive) == 0) {
        PelmoraData::StoreSuperUserPassword(*m_destination, NewValue, false);
    } else {
        const com::Variant value = propertyValue(NewValue);
        ado::CommandPtr update = m_destination->Command(
            QStringLiteral(R"(UPDATE "T_Properties" SET "Value" = ? WHERE "Name" = ?)"), ado::adCmdText);
        update->parameters().Append(textParameter(update, value));
        update->parameters().Append(textParameter(update, com::Variant(Name)));
        int32_t changed = 0;
        update->Execute(&changed);
        if (changed == 0) {
            ado::CommandPtr insert = m_destination->Command(
                QStringLiteral(R"(INSERT INTO "T_Properties" ("Name", "Value") VALUES (?, ?))"), ado::adCmdText);
            insert->parameters().Append(textParameter(insert, com::Variant(Name)));
            insert->parameters().Append(textParameter(insert, value));
            insert->Execute();
        }
    }
    unit->Done(true, true);
}

} // namespace PelmoraConvert
