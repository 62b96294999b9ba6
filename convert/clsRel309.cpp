/*
 * Reads a release 3.09 database with SQL and writes its contents into the new database through the
 * data layer. The steps are tied together by id maps from old keys to new ids, so their order
 * matters: GetGroups fills the group map that GetEventTypes and GetNames look up, and those two
 * fill the type and name maps that GetEvents needs. GetNames also notes which name belongs to
 * which login number, and GetAccounts relies on that. GetEvents is called repeatedly, each call
 * taking the next window of ids, until it returns true.
 */
#include "convert/clsRel309.h"

#include "convert/modConvert.h"
#include "data/Accounts.h"
#include "data/Events.h"
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Properties.h"
#include "data/Root.h"
#include "data/Types.h"
#include "platform/com/comerror.h"

#include <QSet>
#include <utility>

namespace PelmoraConvert {

namespace {

const QString kCodeName = QStringLiteral("Perrine");
const QString kPasswordRow = QStringLiteral("Password");
constexpr int32_t kPrivateText = 550;
constexpr int32_t kPrivateColor = 0x80FFFF;
constexpr int32_t kOwnerManagers = 2;
constexpr int32_t kOwnerUsers = 3;
// OLE dates count in days, so a minute is 1/1440 of the unit.
constexpr double kOneMinute = 1.0 / 1440.0;

double oleOf(const com::Variant& v)
{
    return v.isDate() ? v.dateValue() : com::CDbl(v);
}

// VB's "If x > n": Null is never greater.
bool greaterThan(const com::Variant& v, int32_t n)
{
    return !v.isNothingLike() && com::CLng(v) > n;
}

} // namespace

// The callback is only stored here. GetEventTypes calls it when it runs, so the id may become
// known after the reader was made.
clsRel309::clsRel309(std::function<int32_t()> privateTypeID) : m_privateTypeID(std::move(privateTypeID))
{
    m_groups = IdMap(kAppTitle);
    m_types = IdMap(kAppTitle);
    m_names = IdMap(kAppTitle);
    m_accounts = IdMap(kAppTitle);
}

QString clsRel309::Name() const
{
    return QStringLiteral("Perrine (release 3.09)");
}

// The old database stores a colour as a position in this list, counted from 1: 1 is 0x800000 and
// 17, the last, is 0x80FFFF. The order is part of the old data format; changing it recolours
// converted activity types.
const std::vector<int32_t>& clsRel309::Palette()
{
    static const std::vector<int32_t> colours{0x800000, 0x000080, 0x00FFFF, 0x0000FF, 0xFFFF00, 0xFF0000,
                                              0xFFFFFF, 0x808080, 0x000000, 0x008000, 0xFF00FF, 0x00FF00,
                                              0x800080, 0x808000, 0x008080, 0xC0C0C0, 0x80FFFF};
    return colours;
}

bool clsRel309::Detect(const std::shared_ptr<ado::Connection>& Source)
{
    return DetectVersion(Source, QStringLiteral("SELECT * From Properties WHERE Name='Version'"), kCodeName);
}

void clsRel309::GetProperties(QStringList* LostProperties)
{
    (void)LostProperties;
    const std::shared_ptr<PelmoraData::Properties> properties = target().Properties();
    ado::RecordsetPtr rs = OpenSource(QStringLiteral("SELECT * FROM Properties"));
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QString name = com::CStr((*rs)(QStringLiteral("Name")));
        // The exact name is tested first, so the value of this row reaches neither CarryPassword
        // nor Add.
        if (name == kPasswordRow)
            continue;
        // The data layer keeps the super-user password only as a hash, in a row of its own.
        if (isPasswordName(name))
            CarryPassword((*rs)(QStringLiteral("Value")));
        else
            properties->Add(name, com::CStr((*rs)(QStringLiteral("Value"))));
    }
    rs->Close();
}

void clsRel309::GetGroups(QStringList& LostGroups)
{
    (void)LostGroups;
    const auto groups = target().CreateGroups();
    ado::RecordsetPtr rs = OpenSource(QStringLiteral("SELECT GroupID, Name FROM Groups ORDER BY Prio"));
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QString name = com::CStr((*rs)(QStringLiteral("Name")));
        const int32_t id = groups->AddNew(name, kOwnerUsers);
        // Stores the new id under a key made of "G" and the old GroupID. If old group 7 becomes
        // 12, later steps ask for G with 7 and get 12.
        m_groups.Add(id, IdKey(QStringLiteral("G"), com::CLng((*rs)(QStringLiteral("GroupID")))));
        ReportItem(eitGroup, name);
    }
    rs->Close();
}

// The private type is created before any old row is read, and its new id goes into the properties
// at once. An old row that turns out to be the private type then only updates it. Other rows are
// merged by name, since the old table holds a type once per group while the new one maps a single
// type to several groups.
void clsRel309::GetEventTypes(QStringList& LostTypes)
{
    (void)LostTypes;
    const std::vector<int32_t>& palette = Palette();
    const auto types = target().CreateTypes();
    const int32_t privateId = types->AddNew(GetString(m_root, kPrivateText), kPrivateColor, kOwnerManagers);
    target().Properties()->Add(QStringLiteral("EventType.PrivateAppID"), QString::number(privateId));
    // This id belongs to the old database and is compared with the old TypeID below. Without a
    // callback it is 0.
    const int32_t oldPrivate = m_privateTypeID ? m_privateTypeID() : 0;

    ado::RecordsetPtr rs = OpenSource(QStringLiteral("SELECT TypeID, Name, GroupID, Color FROM EventTypes ORDER BY Prio"));
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int32_t index = com::CLng((*rs)(QStringLiteral("Color")));
        // Guards the array access: 0 or 18 raises the subscript error and ends the step, while 1
        // reads palette[0].
        if (index < 1 || index > static_cast<int32_t>(palette.size()))
            com::raiseVb(com::vbeSubscript, kAppTitle);
        const int32_t colour = palette[static_cast<size_t>(index - 1)];
        const QString name = com::CStr((*rs)(QStringLiteral("Name")));
        if (com::CLng((*rs)(QStringLiteral("TypeID"))) == oldPrivate) {
            // Updating instead of adding keeps the id already written to the properties valid. The
            // row is neither mapped to a group nor reported as an item.
            types->Update(privateId, name, colour, kOwnerManagers);
            m_types.Add(privateId, name);
            continue;
        }
        // Names that differ only in case count as one type. "Travel" in one group and "TRAVEL" in
        // another give one new type, with the name and colour of the row that comes first by Prio,
        // mapped to both groups.
        const QString key = name.toUpper();
        int32_t id = MapOr(m_types, key, 0);
        if (!m_types.Contains(key)) {
            id = types->AddNew(name, colour, kOwnerUsers);
            if (!m_types.Contains(key))
                m_types.Add(id, key);
        }
        // Unlike in GetNames, an error from this group lookup is not caught and ends the step.
        types->Map(id, m_groups.Item(IdKey(QStringLiteral("G"), com::CLng((*rs)(QStringLiteral("GroupID"))))), 0);
        ReportItem(eitEventType, name);
    }
    rs->Close();
}

void clsRel309::GetNames(QStringList& LostNames)
{
    (void)LostNames;
    const auto names = target().CreateNames();
    // Rows with GroupID 0 in this table are login accounts, which GetAccounts reads; the others
    // are the names to carry over.
    ado::RecordsetPtr rs = OpenSource(QStringLiteral("SELECT * FROM Names_ WHERE GroupID <> 0 ORDER BY Pos"));
    bool hasColour = false;
    // The BackColor column may be absent, so it is probed once before the loop. Without it each
    // name is added with colour -1.
    try {
        rs->fields().Item(QStringLiteral("BackColor"));
        hasColour = true;
    } catch (const com::ComError&) {
        hasColour = false;
    }
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QString name = com::CStr((*rs)(QStringLiteral("Name")));
        const int32_t colour = hasColour ? com::CLng((*rs)(QStringLiteral("BackColor"))) : -1;
        const int32_t id = names->AddNew(name, colour, kOwnerManagers);
        const int32_t oldId = com::CLng((*rs)(QStringLiteral("NameID")));
        // A name whose group did not arrive is kept, in no group.
        try {
            names->Map(id, m_groups.Item(IdKey(QStringLiteral("G"), com::CLng((*rs)(QStringLiteral("GroupID"))))), 0);
        } catch (const com::ComError&) {
        }
        try {
            m_names.Add(id, IdKey(QStringLiteral("N"), oldId));
        } catch (const com::ComError&) {
        }
        // LogonNumber holds the NameID of the account row the name logs in with, so the key built
        // here is the one GetAccounts builds from AccountID. Null and 0 mean no login.
        const com::Variant& logon = (*rs)(QStringLiteral("LogonNumber"));
        if (greaterThan(logon, 0)) {
            const QString key = IdKey(QStringLiteral("A"), com::CLng(logon));
            // The first name with a login number keeps it.
            if (!m_accounts.Contains(key))
                m_accounts.Add(id, key);
        }
        ReportItem(eitName, name);
    }
    rs->Close();
}

// Handles one window of ids, from just above m_batchFloor to kBatchWindow further, and returns
// false while rows remain beyond it. Starting at floor 0 it takes ids 1 to kBatchWindow; the first
// higher id moves the floor to kBatchWindow and ends the loop.
bool clsRel309::GetEvents(QStringList& LostEvents)
{
    const auto events = target().CreateEvents();
    const int32_t floor = m_batchFloor;
    ado::RecordsetPtr rs = OpenSource(QStringLiteral("SELECT Events.*, EventTypes.Name AS TypeName") +
                                      QStringLiteral("  FROM Events INNER JOIN EventTypes") +
                                      QStringLiteral("    ON Events.TypeID = EventTypes.TypeID") +
                                      QStringLiteral(" WHERE EventID > ") + QString::number(floor) +
                                      QStringLiteral(" ORDER BY EventID"));
    // The columns of the old link to a mail system must be there, though nothing of them is kept.
    for (const char* column : {"ExchangeAppID", "ExchangeMsgID", "ExchangeMonitorCommand", "ExchangeMonitorUUID"})
        rs->fields().Item(QString::fromLatin1(column));

    bool done = true;
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int32_t eventId = com::CLng((*rs)(QStringLiteral("EventID")));
        if (eventId > floor + kBatchWindow) {
            // The floor moves by the whole window, not to the last id read, so a call that finds
            // only a gap in the ids still makes progress. The row that stopped the loop is read
            // again by a later call.
            m_batchFloor = floor + kBatchWindow;
            done = false;
            break;
        }
        const com::Variant& start = (*rs)(QStringLiteral("Start"));
        const com::Variant& stop = (*rs)(QStringLiteral("Stop"));
        const QString description = FieldText(rs->fields().Item(QStringLiteral("Description")));
        if (start.isNothingLike() || stop.isNothingLike()) {
            // A lost activity is named by its text and old id, as in "Dentist(42)".
            LostEvents.append(description + QLatin1Char('(') + QString::number(eventId) + QLatin1Char(')'));
            continue;
        }
        double from = oleOf(start);
        double to = oleOf(stop);
        // Times end up in ascending order and never equal: 2.5 to 2.25 becomes 2.25 to 2.5, and
        // 2.5 to 2.5 gains a minute, noon to 12:01.
        if (from > to)
            std::swap(from, to);
        else if (from == to)
            to = from + kOneMinute;
        // Both lookups run outside a try, so an error from either ends the step instead of adding
        // to LostEvents. The type is found by its upper-case name, since merged types no longer
        // match one old TypeID.
        events->AddNew(m_names.Item(IdKey(QStringLiteral("N"), com::CLng((*rs)(QStringLiteral("NameID"))))),
                       m_types.Item(com::CStr((*rs)(QStringLiteral("TypeName"))).toUpper()), from, to, description);
        // The report shows the start as stored, before any swap.
        ReportItem(eitEvent, com::CStr(com::Variant(com::OleDate{oleOf(start)})) + QLatin1Char(':') + description);
    }
    rs->Close();

    // Activities whose type is gone do not come with the join; they are named as lost, window by
    // window as the join's rows are.
    QString orphans = QStringLiteral("SELECT EventID, Description FROM Events WHERE EventID > ") + QString::number(floor);
    // The upper limit is the floor just moved, so this query covers the same ids as the loop and
    // the next call begins right after them. On the last call there is no limit, which also
    // catches orphans behind the last joined row.
    if (!done)
        orphans += QStringLiteral(" AND EventID <= ") + QString::number(m_batchFloor);
    orphans += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM EventTypes WHERE EventTypes.TypeID = Events.TypeID)"
                              " ORDER BY EventID");
    rs = OpenSource(orphans);
    for (; !rs->isEOF(); rs->MoveNext())
        LostEvents.append(FieldText(rs->fields().Item(QStringLiteral("Description"))) + QLatin1Char('(') +
                          QString::number(com::CLng((*rs)(QStringLiteral("EventID")))) + QLatin1Char(')'));
    rs->Close();
    return done;
}

// Accounts are rows of Names_ with GroupID 0, joined to the names that carry their number. Each
// one is linked to the name GetNames recorded for it; an account without such a name is listed as
// lost.
void clsRel309::GetAccounts(QStringList& LostAccounts)
{
    const auto accounts = target().CreateAccounts();
    const auto names = target().CreateNames();
    ado::RecordsetPtr rs = OpenSource(QStringLiteral("SELECT Accounts.NameID As AccountID, ") +
                                      QStringLiteral("       Accounts.Name As AccountName, ") +
                                      QStringLiteral("       Accounts.Permissions As AccountPermissions, ") +
                                      QStringLiteral("       Names_.NameID As UserID ") +
                                      QStringLiteral("  FROM Names_ As Accounts ") +
                                      QStringLiteral("       LEFT JOIN Names_ ") +
                                      QStringLiteral("       ON Names_.LogonNumber=Accounts.NameID ") +
                                      QStringLiteral(" WHERE Accounts.GroupID=0 AND Accounts.Name <> ''"));
    const QString user = target().User();
    QString rememberedLogin;
    int32_t rememberedName = 0;
    // The join can return an account once per matching name; this set keeps it to one entry in
    // LostAccounts.
    QSet<int32_t> lost;
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int32_t accountId = com::CLng((*rs)(QStringLiteral("AccountID")));
        const QString login = com::CStr((*rs)(QStringLiteral("AccountName")));
        const QString key = IdKey(QStringLiteral("A"), accountId);
        if (!m_accounts.Contains(key)) {
            if (!lost.contains(accountId)) {
                lost.insert(accountId);
                LostAccounts.append(login);
            }
            continue;
        }
        const int32_t nameId = m_accounts.Item(key);
        // The running user's own login is held back until the recordset is closed, then attached
        // rather than added. Case is ignored in the comparison, and if several rows match, the
        // last one counts.
        if (login.compare(user, Qt::CaseInsensitive) == 0) {
            rememberedLogin = login;
            rememberedName = nameId;
            continue;
        }
        accounts->AddNew(login, com::Variant(nameId));
        // The old level decides the standard groups cumulatively: 3 or more gives groups 1, 2 and
        // 3, level 2 gives 2 and 3, and 1, 0 or Null gives only 3.
        const com::Variant& level = (*rs)(QStringLiteral("AccountPermissions"));
        if (greaterThan(level, 2))
            names->Map(nameId, 1, 0);
        if (greaterThan(level, 1))
            names->Map(nameId, 2, 0);
        names->Map(nameId, 3, 0);
        ReportItem(eitAccount, login);
    }
    rs->Close();

    // The converting user becomes a member of every standard group, whatever the old level.
    if (!rememberedLogin.isEmpty() && rememberedName != 0) {
        accounts->Attach(rememberedName, rememberedLogin);
        names->Map(rememberedName, 1, 0);
        names->Map(rememberedName, 2, 0);
        names->Map(rememberedName, 3, 0);
        ReportItem(eitAccount, rememberedLogin);
    }
}

} // namespace PelmoraConvert
