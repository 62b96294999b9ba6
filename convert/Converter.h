#pragma once
// Convert ("PelmoraConvert.Convert"): copies the data of an older release's database (3.09 or
// 4.00) into a new database of the current schema through the data layer, or fills a new
// database with demonstration data. The caller gives the old database as Source, the new one as
// Destination and the item log's path as LogFile, listens to the events and calls Convert, which
// returns normally or raises 3091 ("Cannot convert database(<text>/x<number>)").
//
// The readers are tried one after the other (release 3.09 first; release 4.00 only when the first
// did not recognise the source) and the one that recognises the source runs step by step, each
// step inside a unit of work of the new database: properties and the super-user login; holidays,
// groups, activity types and names; one unit per batch of activities; the accounts; then the
// running user's account is settled and the session logged out. A step that raises is rolled
// back, earlier steps stay committed.
//
// Demonstration mode: a Source whose connection names no database (no "Data Source"), or none
// at all, as from construction. Convert then tries no reader (none could recognise a source that
// is not there) and makes no item log: it runs the properties and super-user step, fills the
// demonstration data (clsPopulate) and attaches the running user's account to its first name.
//
// Everything the run keeps (its Root, the two database objects, the item log, PrivateTypeID)
// belongs to this object, so two objects never share a run's state. The C++ class is Converter
// because a class cannot have a member of its own name; the interface keeps the names.
#include "connection/database.h"
#include "convert/modConvert.h"
#include "interfaces/IFilter.h"
#include "interfaces/IFilterEvents.h"
#include "platform/com/events.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace PelmoraData {
class Root;
class SuperUser;
} // namespace PelmoraData

namespace PelmoraConvert {

inline const QString kConvertProgId = QStringLiteral("PelmoraConvert.Convert");
inline const QString kConvertClsid = QStringLiteral("{2B28AED2-0412-11D6-B178-00485485426E}");
inline const QString kIID__Convert = QStringLiteral("{2B28AED1-0412-11D6-B178-00485485426E}");
inline const QString kDIID___Convert = QStringLiteral("{2B28AED3-0412-11D6-B178-00485485426E}");

// The machine setting that holds the super-user password a converted database starts with.
// Without it no password is set. Never logged.
inline const QString kSettingSuperUserPassword = QStringLiteral("SuperUserPassword");

// The events of Convert, raised synchronously on the caller's thread; an exception thrown by a
// listener ends the run as any other error of the step does.
class ConvertEvents {
public:
    virtual ~ConvertEvents() = default;
    // A reader carried an item over; ItemType is the kind's display text.
    virtual void OnItem(const QString& ItemType, const QString& ItemName) { (void)ItemType, (void)ItemName; }
    // A reader could not carry an item over (the readers of this system never say so).
    virtual void OnError(const QString& ItemType, const QString& ItemName) { (void)ItemType, (void)ItemName; }
    // Part of the interface; no step raises it.
    virtual void OnStatus(const QString& StatusItem, const QString& StatusText) { (void)StatusItem, (void)StatusText; }
    // A reading step begins.
    virtual void OnAction(const QString& ActionText) { (void)ActionText; }
};

// The default interface, in member order.
class _Convert : public virtual com::Object {
public:
    virtual com::EventSource<ConvertEvents>& events() = 0;
    virtual void setSource(Velkor::DatabasePtr NewSource) = 0;
    virtual Velkor::DatabasePtr Source() const = 0;
    virtual void setDestination(Velkor::DatabasePtr NewDestination) = 0;
    virtual Velkor::DatabasePtr Destination() const = 0;
    virtual void setLogFile(const QString& NewLogFile) = 0;
    virtual QString LogFile() const = 0;
    // The Value of the destination's T_Properties row Name; Empty when there is none, and for
    // "Password", whose hash is never handed out.
    virtual com::Variant Property(const QString& Name) = 0;
    // Writes the Value of row Name, adding the row when there is none. "Password" is stored as
    // the salted hash of the text (a hash given is kept; empty sets none).
    virtual void setProperty(const QString& Name, const com::Variant& NewValue) = 0;
    virtual void Convert() = 0;
};

class __attribute__((visibility("default"))) Converter : public _Convert,
                                                         public IFilterEvents,
                                                         public std::enable_shared_from_this<Converter> {
public:
    // A reader of one release, made for one attempt.
    using FilterFactory = std::function<IFilterPtr(Converter& converter)>;

    // Writes "Convert: AppStart", creates the Root ("PelmoraData.Root"; its failure reaches the
    // caller) and two unconnected database objects. Demonstration mode is on.
    Converter();
    // Closes an item log still open.
    ~Converter() override;
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    com::EventSource<ConvertEvents>& events() override { return m_events; }
    void setSource(Velkor::DatabasePtr NewSource) override;
    Velkor::DatabasePtr Source() const override { return m_source; }
    void setDestination(Velkor::DatabasePtr NewDestination) override;
    Velkor::DatabasePtr Destination() const override { return m_destination; }
    void setLogFile(const QString& NewLogFile) override { m_logFile = NewLogFile; }
    QString LogFile() const override { return m_logFile; }
    com::Variant Property(const QString& Name) override;
    void setProperty(const QString& Name, const com::Variant& NewValue) override;
    void Convert() override;

    // IFilterEvents: the reader's reports become this object's events.
    void OnItem(int32_t ItemType, const QString& ItemName) override;
    void OnError(int32_t ItemType, const QString& ItemName) override;

    bool DemonstrationMode() const { return m_demonstration; }
    // The id the old database's "EventType.PrivateAppID" gave its private activity type, as
    // copied into the new database; read just before the activity types (0: none or not a number).
    int32_t PrivateTypeID() const { return m_privateTypeID; }
    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }

    // The readers of the two attempts (from construction clsRel309 and clsRel400); an empty
    // factory recognises nothing.
    void setReaders(FilterFactory Release309, FilterFactory Release400);

private:
    bool RunFilter(const FilterFactory& factory);
    void RunDemonstration();
    void ConvertProperties(IFilter* filter);
    std::shared_ptr<PelmoraData::SuperUser> LoginSuperUser(IFilter* filter);
    int32_t ConvertItems(IFilter& filter);
    // The converting session counts as a member of every group of the new database.
    void GrantEveryGroup();
    // A file destination takes its activities without the listing indexes, which are built once
    // after the last batch; each step in a unit of work of its own.
    void SetListingIndexesAside();
    void RebuildListingIndexes();
    void SettleAccount(int32_t demonstrationName);
    // Writes a step's lost items to the item log, in list order.
    void LogLost(const QStringList& lost, int32_t kind, int32_t reason, int32_t action);
    void RaiseAction(int32_t textId);
    IFilterEventsPtr self();

    com::EventSource<ConvertEvents> m_events;
    std::shared_ptr<PelmoraData::Root> m_root;
    Velkor::DatabasePtr m_source;
    Velkor::DatabasePtr m_destination;
    QString m_logFile;
    std::unique_ptr<ItemLog> m_itemLog;
    bool m_demonstration = true;
    int32_t m_privateTypeID = 0;
    FilterFactory m_release309;
    FilterFactory m_release400;
};

} // namespace PelmoraConvert
