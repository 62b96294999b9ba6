/*
 * Stores, reads, lists and deletes messages addressed to a name. Reading, listing and deleting are
 * open to the recipient and to administrators, which requireReader enforces. Query and Remove must
 * load the message first, since only its row tells who the recipient is; the listings check the
 * name they are given before they query. Rows pass through MessageRow, so out values and events
 * are filled from one complete copy. Reading a message as its recipient also changes it, through
 * the query that marks it as read.
 */
#include "data/Messages.h"

#include "common/clock.h"
#include "data/Root.h"
#include "data/clsPermissions.h"
#include "data/modCollections.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

namespace PelmoraData {

namespace {

// The widest callback number and contact name the table holds.
constexpr int kShortTextSize = 50;

// One message with its names resolved to text. The field to keeps the recipient's ID because the
// access check needs it, and flags holds the category together with the read mark.
struct MessageRow {
    int32_t to = 0;
    QString toName;
    QString fromName;
    double dtg = 0;
    QString text;
    QString phone;
    QString contact;
    int32_t flags = 0;
};

// A null date becomes 0, which as an OLE date is 30 December 1899, so callers never have to handle
// null.
double FieldDate(const ado::Fields& f, const QString& name)
{
    const com::Variant& v = f.Item(name).Value();
    return v.isNull() ? 0.0 : com::CDate(v);
}

MessageRow readRow(const ado::Fields& f)
{
    MessageRow m;
    m.to = FieldLong(f, QStringLiteral("MsgTo"));
    m.toName = FieldText(f.Item(QStringLiteral("NameTo")));
    m.fromName = FieldText(f.Item(QStringLiteral("NameFrom")));
    m.dtg = FieldDate(f, QStringLiteral("MsgDtg"));
    m.text = FieldText(f.Item(QStringLiteral("MsgText")));
    m.phone = FieldText(f.Item(QStringLiteral("MsgPhone")));
    m.contact = FieldText(f.Item(QStringLiteral("MsgContact")));
    m.flags = FieldLong(f, QStringLiteral("MsgFlags"));
    return m;
}

// The message, when there is one.
bool queryMessage(Root& root, int32_t MsgID, MessageRow& out)
{
    ado::RecordsetPtr rs = OpenQuery(root, QStringLiteral("spMsgQueryByID"), {MsgID});
    const bool found = !rs->isEOF();
    // The fields have to be copied before the recordset is closed. Without a row, out keeps what
    // it held.
    if (found)
        out = readRow(rs->fields());
    rs->Close();
    return found;
}

// A category 1 to 4, with or without the read mark.
bool validFlags(int32_t Flags)
{
    // Only the read mark is taken off, so any other extra bit stays in the value and pushes it out
    // of the range. The read mark alone leaves 0, which is no category and is refused.
    const int32_t category = Flags & ~kMessageReadMark;
    return category >= emfUsr1 && category <= emfUsr4;
}

[[noreturn]] void invalidArgument(const QString& what)
{
    throw com::ComError(com::vbeInvalidCall, kLibraryTitle, com::vbErrorText(com::vbeInvalidCall) + QStringLiteral(": ") + what);
}

} // namespace

PelmoraData::Root& Messages::root() const
{
    // Without a Root the call ends in the object-not-set error instead of dereferencing a null
    // pointer.
    if (!m_root)
        com::raiseVb(com::vbeObjectNotSet, kLibraryTitle);
    return *m_root;
}

// Returns quietly for the recipient and for administrators and raises otherwise, so callers place
// it ahead of whatever it guards. Having sent a message gives no right to it: a sender who is
// neither of the two cannot read it back or delete it here.
void Messages::requireReader(int32_t NameID) const
{
    PelmoraData::Root& r = root();
    if (NameID != r.UserName() && r.Permissions().UserRole() != esrAdmin)
        RaiseDataError(&r, kMessagesNotAuthorized);
}

int32_t Messages::AddNew(int32_t NameID, double Dtg, const QString& Text, const QString& Tlf,
                         const QString& Contact, int32_t Flags)
{
    (void)Dtg; // the client's clock dates the message
    PelmoraData::Root& r = root();
    // Checked before the row exists, so that a refusal leaves no half-written message behind.
    if (!validFlags(Flags))
        invalidArgument(QStringLiteral("Flags %1 is no message category 1 to 4.").arg(Flags));
    if (CharLength(Tlf) > kShortTextSize || CharLength(Contact) > kShortTextSize)
        invalidArgument(QStringLiteral("Phone number and contact may be at most %1 characters.").arg(kShortTextSize));

    // The row is first created with recipient and sender only, to obtain its key; the update
    // command below then writes all the fields.
    ado::RecordsetPtr rs = r.RecordSet(QStringLiteral("spMsgCreateRS"), true);
    rs->AddNew();
    rs->fields().Item(QStringLiteral("MsgTo")).setValue(com::Variant(NameID));
    rs->fields().Item(QStringLiteral("MsgFrom")).setValue(com::Variant(r.UserName()));
    rs->Update();
    // The key is read after Update, once the row is stored, and before Close, while the fields can
    // still be reached.
    const int32_t key = FieldLong(rs->fields(), QStringLiteral("MsgID"));
    rs->Close();

    ado::CommandPtr cmd = r.Command(QStringLiteral("spMsgUpdate"));
    // The parameters carry no names, so they are matched by position. The order of the calls below
    // (key, recipient, sender, date, flags, text, phone, contact) has to stay that of spMsgUpdate.
    auto longParam = [&](int32_t v) {
        cmd->parameters().Append(
            cmd->CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0, com::Variant(v)));
    };
    // The declared size is at least 1 even for an empty text, because ADO rejects a
    // variable-length parameter of size 0.
    auto textParam = [&](const QString& v) {
        cmd->parameters().Append(cmd->CreateParameter(QString(), ado::DataType::adVarWChar, ado::adParamInput,
                                                      qMax(1, static_cast<int>(v.size())), com::Variant(v)));
    };
    longParam(key);
    longParam(NameID);
    longParam(r.UserName());
    cmd->parameters().Append(cmd->CreateParameter(QString(), ado::DataType::adDate, ado::adParamInput, 0,
                                                  com::Variant(com::OleDate{common::Now()})));
    longParam(Flags);
    textParam(Text);
    textParam(Tlf);
    textParam(Contact);
    // The command is run for its effect; a recordset that comes back open is closed at once, and a
    // null one is accepted.
    ado::RecordsetPtr none = cmd->Execute();
    if (none && none->State() == ado::adStateOpen)
        none->Close();
    return key;
}

void Messages::Remove(int32_t MsgID)
{
    PelmoraData::Root& r = root();
    MessageRow m;
    // A message that does not exist ends the call without an error and before any access check, as
    // there is no recipient to compare with.
    if (!queryMessage(r, MsgID, m))
        return;
    requireReader(m.to);
    RunAction(r, QStringLiteral("spMsgRemove"), {MsgID});
}

int32_t Messages::Query(int32_t MsgID, QString& ToName, QString& FromName, double& Dtg, QString& Text, QString& Tlf,
                        QString& Contact, int32_t& Flags)
{
    PelmoraData::Root& r = root();
    MessageRow m;
    if (!queryMessage(r, MsgID, m))
        return 0;
    // Comes before the first out value is written, so a refused caller's variables stay as they
    // were.
    requireReader(m.to);
    ToName = m.toName;
    FromName = m.fromName;
    Dtg = m.dtg;
    Text = m.text;
    Tlf = m.phone;
    Contact = m.contact;
    // Copied before the message is marked, so the recipient's first reading still reports it as
    // unread.
    Flags = m.flags;
    // Read means read by the recipient: someone else looking at it leaves the mark alone.
    if (m.to == r.UserName())
        RunAction(r, QStringLiteral("spMsgTouched"), {MsgID});
    // Returns 1 for found, not the message's key.
    return 1;
}

int32_t Messages::QueryVariant(const com::Variant& MsgID, com::Variant& ToName, com::Variant& FromName,
                               com::Variant& Dtg, com::Variant& Text, com::Variant& Tlf, com::Variant& Contact,
                               com::Variant& Flags)
{
    QString toName, fromName, text, tlf, contact;
    double dtg = 0;
    int32_t flags = 0;
    // When nothing is found the locals keep their defaults, and the variants receive empty texts,
    // date 0 and flags 0. If Query raises, the variants are not touched.
    const int32_t result = Query(com::CLng(MsgID), toName, fromName, dtg, text, tlf, contact, flags);
    ToName = com::Variant(toName);
    FromName = com::Variant(fromName);
    Dtg = com::Variant(com::OleDate{dtg});
    Text = com::Variant(text);
    Tlf = com::Variant(tlf);
    Contact = com::Variant(contact);
    Flags = com::Variant(flags);
    return result;
}

int32_t Messages::Enumerate(int32_t NameID, bool ShowAll)
{
    PelmoraData::Root& r = root();
    requireReader(NameID);
    // Opened before OnClear is raised, so a query that fails to open leaves the listeners' lists
    // as they were.
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spMsgQueryAll"), {NameID});
    m_events.raise(&MessagesEvents::OnClear, QString::number(NameID));
    int32_t count = 0;
    EnumerateRows(rs, [&](const ado::Fields& f) {
        const MessageRow m = readRow(f);
        // Messages left out here are not counted either: with five messages of which two are read,
        // ShowAll false gives three OnAdd and returns 3.
        if (!ShowAll && MessageIsRead(m.flags))
            return;
        m_events.raise(&MessagesEvents::OnAdd, FieldLong(f, QStringLiteral("MsgID")), m.fromName, m.dtg, m.text,
                       m.phone, m.contact, m.flags);
        ++count;
    });
    return count;
}

com::Variant Messages::EnumerateArray(int32_t NameID)
{
    PelmoraData::Root& r = root();
    requireReader(NameID);
    // There is no filter on the read mark, so this matches Enumerate with ShowAll true. No events
    // are raised, and the empty callback means nothing extra is done per row.
    return EnumerateKeys(OpenQuery(r, QStringLiteral("spMsgQueryAll"), {NameID}), QStringLiteral("MsgID"), {});
}

} // namespace PelmoraData
