/*
 * Decides whether the database is due for a backup, has the storage provider make it, and records
 * the day. Clean drives the sequence inside Guarded: CheckDate reads the interval and the last day
 * in one unit of work, the provider then runs, and RecordDay writes the new day in a second unit
 * of work. Unreadable settings lean towards making a backup, since they leave an interval of 1 and
 * the zero date.
 */
#include "shell/startup/clsAutoClean.h"

#include "common/clock.h"
#include "common/datemath.h"
#include "common/oledatetime.h"
#include "connection/transaction.h"
#include "data/Properties.h"
#include "data/Root.h"
#include "platform/com/comerror.h"
#include "platform/com/variant.h"
#include "shell/modPelmoraShell.h"

#include <QDate>
#include <QRegularExpression>

namespace PelmoraShell {

namespace {

const QString kCheckDate = QStringLiteral("CheckDate");

// The returned pointer shares ownership, so the session outlives the caller's work even if the
// state lets go of it. Without a session it raises the object-not-set error.
std::shared_ptr<PelmoraData::Root> requireRoot()
{
    std::shared_ptr<PelmoraData::Root> root = State().Root;
    if (!root)
        throw com::ComError(com::vbeObjectNotSet, kAppTitle, com::vbErrorText(com::vbeObjectNotSet));
    return root;
}

// The setting's text, or nothing when the database has none.
std::optional<QString> setting(PelmoraData::Properties& props, const QString& name)
{
    // Any ComError while reading counts as a missing setting, whatever its cause.
    try {
        return props.Item(com::Variant(name));
    } catch (const com::ComError&) {
        return std::nullopt;
    }
}

} // namespace

clsAutoClean::clsAutoClean() = default;

clsAutoClean::clsAutoClean(ProviderSource provider) : m_provider(std::move(provider)) {}

double clsAutoClean::ParseDay(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})\\.(\\d{2})\\.(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return 0.0;
    // The pattern checks only the digits: "2023.02.30" matches, but is no calendar day and gives
    // the zero date.
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return day.isValid() ? common::fromDate(day) : 0.0;
}

std::optional<int32_t> clsAutoClean::ParseInterval(const QString& text)
{
    const com::Variant v(text);
    if (!com::IsNumeric(v))
        return std::nullopt;
    try {
        return com::CLng(v);
    } catch (const com::ComError&) {
        return std::nullopt; // beyond 32 bits
    }
}

bool clsAutoClean::CheckDate()
{
    std::shared_ptr<PelmoraData::Root> root = requireRoot();
    Velkor::TransactionPtr xact = root->StartTransaction(true, kCheckDate);
    int64_t interval = 1;
    // Reset first, so a failed read cannot leave the day of an earlier check behind.
    m_last = 0.0;
    try {
        std::shared_ptr<PelmoraData::Properties> props = root->Properties();
        // Another workstation may have made today's backup since this session read the settings.
        props->Query();
        const std::optional<QString> stored = setting(*props, kAutoCleanInterval);
        const std::optional<int32_t> parsed = stored ? ParseInterval(*stored) : std::nullopt;
        if (parsed) {
            interval = *parsed;
        } else {
            props->Add(kAutoCleanInterval, QStringLiteral("1"));
        }
    } catch (const com::ComError& e) {
        Log(1, QStringLiteral("clsAutoClean.CheckDate: ") + QString::fromUtf8(e.what()));
    }
    // A try block of its own, so the last day is still read when the interval could not be read or
    // stored.
    try {
        if (std::shared_ptr<PelmoraData::Properties> props = root->Properties()) {
            if (const std::optional<QString> last = setting(*props, kAutoCleanLast))
                m_last = ParseDay(*last);
        }
    } catch (const com::ComError&) {
        // the zero date stays: the backup is due
    }
    // Counts midnights, not 24-hour spans: a backup recorded on 1 March is due again at 00:10 on 2
    // March with interval 1. With interval 0, a second start on the same day is due too.
    const bool due = common::DateDiff(QStringLiteral("d"), m_last, common::Now()) >= interval;
    try {
        xact->Done(true, true);
    } catch (const com::ComError& e) {
        Log(1, QStringLiteral("clsAutoClean.CheckDate: ") + QString::fromUtf8(e.what()));
    }
    return due;
}

void clsAutoClean::RecordDay()
{
    std::shared_ptr<PelmoraData::Root> root = requireRoot();
    Velkor::TransactionPtr xact = root->StartTransaction(true, kCheckDate);
    // Must stay the form ParseDay reads. In Qt's format MM is the month, while mm would be
    // minutes.
    const QString today = common::toDateTime(common::Now()).date().toString(QStringLiteral("yyyy.MM.dd"));
    root->Properties()->Add(kAutoCleanLast, today);
    xact->Done(true, true);
}

void clsAutoClean::Clean()
{
    Guarded([this] {
        if (!CheckDate())
            return;
        TravinLib::ITravinStoragePtr provider;
        if (m_provider) {
            provider = m_provider();
        } else {
            std::shared_ptr<PelmoraData::Root> root = requireRoot();
            provider = root->Storage(com::Variant(root->Database()));
        }
        if (!provider)
            return;
        // When the provider answers false the day is not recorded, so the next start finds the
        // backup still due.
        if (provider->Backup(kAutoBackupPrefix + provider->Name()))
            RecordDay();
    });
}

} // namespace PelmoraShell
