#pragma once
// Root: the data session of one client ("PelmoraData.Root"). It carries the attached Database,
// the current texts (a language pack, else the built-in table), the shared settings, the login
// of the session and its permission maps; it starts units of work, makes recurrence rules, and
// offers the library's own classes the gateway through which every stored query runs.
//
// The log level that every Root creation reads is one for the whole library, so creating a
// second Root may change it for all. Releasing the last reference ends the stored session in a
// unit of work of its own and closes the connection.
#include "connection/database.h"
#include "connection/transaction.h"
#include "data/clsPermissions.h"
#include "interfaces/IRecurring.h"
#include "interfaces/IResources.h"
#include "interfaces/ITravinStorage.h"
#include "platform/ado/ado.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraData {

class Properties;
class Groups;
class Types;
class Names;
class Accounts;
class Messages;
class SuperUser;
class Events;
class Clusters;

inline const QString kRootProgId = QStringLiteral("PelmoraData.Root");
inline const QString kRootClsid = QStringLiteral("{2ACBB187-4E4F-460A-A81F-6FA40CF5193F}");
inline const QString kIID__Root = QStringLiteral("{FCC8F07F-D73B-4271-8C18-136D090F5E24}");

// The machine settings (default key) that a Root reads.
inline const QString kSettingLCID = QStringLiteral("LCID");
inline const QString kSettingLogging = QStringLiteral("Logging");
// The installation's database password, which every attached Database gets; the configuration
// tool writes the same value. No value is built in: without the setting a Database keeps the
// password it has.
inline const QString kSettingDatabasePassword = QStringLiteral("DatabasePassword");

// The label of the unit of work in which a released Root logs out.
inline const QString kTerminateLabel = QStringLiteral("PelmoraData.Terminate");

class __attribute__((visibility("default"))) Root : public virtual com::Object,
                                                   public std::enable_shared_from_this<Root> {
    struct Token {};

public:
    // Reads the machine settings (raises 0x80047D00 when the key cannot be opened, 13 when
    // "LCID" is text that is not a number), sets the library's log level, and takes the language
    // pack of the configured locale when one is installed.
    static std::shared_ptr<Root> create();
    explicit Root(Token);
    // Ends the stored session in its own unit of work and closes the connection; never raises.
    ~Root() override;
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    // A new collection bound to this Root; every call gives a new object.
    std::shared_ptr<Groups> CreateGroups();
    std::shared_ptr<Types> CreateTypes();
    std::shared_ptr<Names> CreateNames();
    std::shared_ptr<Accounts> CreateAccounts();
    std::shared_ptr<Messages> CreateMessages();
    std::shared_ptr<Events> CreateEvents();
    std::shared_ptr<Clusters> CreateClusters();

    // 1 daily, 2 weekly, 3 monthly, 4 yearly, 5 Easter; nullptr for any other mode.
    PelmoraInterfaces::IRecurringPtr CreateRecurring(int32_t NewMode);

    Velkor::DatabasePtr Database() const { return m_database; }
    // Attaches NewDB and gives it the installation's database password; never fails on account
    // of the password.
    void setDatabase(Velkor::DatabasePtr NewDB);

    // The storage provider for a database. 1 or "Microsoft.Jet.OLEDB.4.0": a new StgMSJET;
    // 2 or "SQLOLEDB.1": a new StgMSSQL; both without a Database. A Database: the provider of its
    // connection's provider, holding that Database. A connection string: the provider it names
    // (the file engine when it names none), holding a new Database on that string. Anything
    // else raises 3706 naming it, rather than making a Database of it.
    TravinLib::ITravinStoragePtr Storage(const com::Variant& Provider);

    // LCID 0: the current resources. Otherwise the language pack "Pelmora<LCID>.Resources" when
    // it can be made (it is not kept), else the current resources.
    TravinLib::IResourcesPtr Resources(int32_t LCID = 0);
    // NewRes becomes the current resources; LCID is ignored.
    void setResources(int32_t LCID, TravinLib::IResourcesPtr NewRes);
    void setResources(TravinLib::IResourcesPtr NewRes) { setResources(0, std::move(NewRes)); }

    std::shared_ptr<PelmoraData::Properties> Properties() const { return m_properties; }

    // Database.StartTransaction, then LastLogInfo and the log line "XACT.START:" + LogInfo.
    Velkor::TransactionPtr StartTransaction(bool RW, const QString& LogInfo);

    // Logs the account of the process in with the session tag Tag (0 only loads the shared
    // settings and returns 0). AttachName, when given, first attaches the login to that name
    // (a name key, or a text for a new name); see Accounts for who may. The login name is taken
    // from the operating system and trusted as it is. Raises 4090 when no account with a name
    // carries the login, also when one differs from it only in letter case. Returns the name key.
    int32_t Login(int32_t Tag, const com::Variant& AttachName = com::Variant::missing());
    // Checks that no other client has logged in with this account since (raises 95 when one
    // has, or the account is gone), then rebuilds the permission maps; ReloadGroup is the group
    // whose names and activity types fill the owner maps. Does nothing before a Login.
    void LogVerify(int32_t ReloadGroup);
    // Ends the stored session of the logged-in account; without a login it only logs.
    void Logout();

    // A new administrator session on this Root, started with Passwd (see SuperUser): the
    // account acts as the super user until the session ends.
    std::shared_ptr<PelmoraData::SuperUser> SuperUser(const QString& Passwd);

    // The account of the session; empty before Login and after Logout.
    QString User() const { return m_user; }
    // The data layer's version: major "0.", minor "00.", revision "000" (4.01.550).
    QString Version() const;
    // The name key (T_Names.NameID) of the session, not an account name: 0 before Login.
    int32_t UserName() const { return m_nameId; }

    // The gateway for the library's own classes; programs do not call these.
    // An open record set on the stored query Name; Writable gives the updatable form.
    ado::RecordsetPtr RecordSet(const QString& Name, bool Writable);
    // A new, unexecuted stored-procedure command on the query Name, without parameters.
    ado::CommandPtr Command(const QString& Name);
    // Makes Parameter the input text parameter holding User (size 1 when User is empty).
    ado::ParameterPtr UserParameter(const ado::ParameterPtr& Parameter) const;
    clsPermissions& Permissions() { return m_permissions; }
    QString LastLogInfo() const { return m_lastLogInfo; }

    // Session fields that login and the session check maintain.
    void setUser(const QString& user) { m_user = user; }
    int32_t NameID() const { return m_nameId; }
    void setNameID(int32_t id) { m_nameId = id; }
    int32_t SessionTag() const { return m_sessionTag; }
    void setSessionTag(int32_t tag) { m_sessionTag = tag; }
    // The account of the user running the program; raises when the system has no name for it.
    static QString GetAccountName();

private:
    Velkor::DatabasePtr requireDatabase() const;

    Velkor::DatabasePtr m_database;
    QString m_lastLogInfo;
    TravinLib::IResourcesPtr m_resources;
    std::shared_ptr<PelmoraData::Properties> m_properties;
    QString m_user;
    int32_t m_nameId = 0;
    int32_t m_sessionTag = 0;
    clsPermissions m_permissions;
};

using RootPtr = std::shared_ptr<Root>;

// "Pelmora" + LCID as four digits + ".Resources" ("Pelmora1031.Resources").
QString ResourcesProgId(int32_t LCID);
// The texts a new Root would take: the pack of the machine setting "LCID" (of the user's locale
// when it is 0), else the built-in English table. For errors raised where no Root is at hand;
// a setting that is no number counts as 0 here, so the real error is never hidden.
TravinLib::IResourcesPtr LanguageResources();
// Major with "0.", minor with "00.", revision with "000": 10.2.7 gives 10.02.007.
QString FormatVersion(int32_t Major, int32_t Minor, int32_t Revision);

} // namespace PelmoraData
