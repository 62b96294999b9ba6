/*
 * Holds what the readers share while they copy an old database: the source connection, the target
 * root and an optional client. DetectVersion comes first, because it stores and opens the
 * connection that OpenSource reads from. A root must be set before target or CarryPassword is
 * used. A missing source or root raises the object-not-set error, whereas a missing client merely
 * silences ReportItem.
 */
#include "convert/modReader.h"

#include "connection/database.h"
#include "convert/modConvert.h"
#include "data/Root.h"
#include "data/SuperUser.h"
#include "platform/com/comerror.h"

namespace PelmoraConvert {

namespace {
const QString kPassword = QStringLiteral("Password");
}

ReaderBase::ReaderBase() = default;

ReaderBase::~ReaderBase()
{
    m_client.reset();
    if (m_source) {
        try {
            // State and Close are both inside the try: an exception that left the destructor would
            // end the program.
            if (m_source->State() != ado::adStateClosed)
                m_source->Close();
        } catch (const com::ComError&) {
            // A connection that will not close is dropped all the same.
        }
        m_source.reset();
    }
}

bool ReaderBase::DetectVersion(const std::shared_ptr<ado::Connection>& Source, const QString& versionSql,
                               const QString& codeName)
{
    // Kept before any check, so a reader that does not recognise the source still holds it and
    // closes it in its destructor. The adStateClosed test below lets the next reader open the same
    // connection again.
    m_source = Source;
    ado::RecordsetPtr rs;
    bool detected = false;
    try {
        // The raise only leads to the handler below. m_root may still be null here, as a
        // conversion sets the root after the detection; GetString answers "" for that.
        if (!m_source)
            RaiseAppError(m_root, kErrDetect);
        if (m_source->State() == ado::adStateClosed)
            m_source->Open();
        rs = std::make_shared<ado::Recordset>();
        rs->Open(versionSql, m_source, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
        if (rs->isEOF())
            RaiseAppError(m_root, kErrDetect);
        const com::Variant& value = (*rs)(QStringLiteral("Value"));
        // Null compares as not different, as the old releases' own check did.
        if (!value.isNull() && com::CStr(value) != codeName)
            RaiseAppError(m_root, kErrDetect);
        detected = true;
    } catch (const com::ComError&) {
        detected = false;
    } catch (const std::exception&) {
        detected = false;
    }
    try {
        // rs is null when the source was missing or would not open, and may be closed when the
        // query failed, so both are checked.
        if (rs && rs->State() == ado::adStateOpen)
            rs->Close();
    } catch (const com::ComError&) {
        // Nothing to keep of a record set that will not close.
    }
    return detected;
}

ado::RecordsetPtr ReaderBase::OpenSource(const QString& sql, bool keepRows) const
{
    if (!m_source)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    auto rs = std::make_shared<ado::Recordset>();
    rs->Open(sql, m_source, keepRows ? ado::adOpenStatic : ado::adOpenForwardOnly, ado::adLockReadOnly,
             ado::adCmdText);
    return rs;
}

void ReaderBase::ReportItem(int32_t ItemType, const QString& Text) const
{
    if (m_client)
        m_client->OnItem(ItemType, Text);
}

PelmoraData::Root& ReaderBase::target() const
{
    if (!m_root)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    return *m_root;
}

void ReaderBase::CarryPassword(const com::Variant& Value) const
{
    Velkor::DatabasePtr db = target().Database();
    if (!db)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    PelmoraData::StoreSuperUserPassword(*db, Value, true);
}

bool ReaderBase::isPasswordName(const QString& Name)
{
    // Letter case is ignored, so a row named "PASSWORD" counts as the password too.
    return Name.compare(kPassword, Qt::CaseInsensitive) == 0;
}

int32_t ReaderBase::MapOr(const IdMap& map, const QString& key, int32_t fallback)
{
    return map.Contains(key) ? map.Item(key) : fallback;
}

} // namespace PelmoraConvert
