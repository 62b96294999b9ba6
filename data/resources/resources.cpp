/*
 * Serves one language's texts, pictures and holidays. The constructor reads the locale id from
 * string 0 and then lets the calendar function build the holiday table, so that function can
 * already use the strings. GetFirst stores a period and resets the walk; GetNext goes on from the
 * stored entry and occurrence, taking the holidays in table order and returning those that overlap
 * the period. Export copies a custom resource to a file on disk.
 */
#include "data/resources/resources.h"

#include "platform/com/comerror.h"

#include <QSaveFile>
#include <limits>

namespace PelmoraData {

namespace {

// The walk stops a holiday at the largest occurrence number, whatever the rule's count says.
constexpr int32_t kLastInstance = std::numeric_limits<int32_t>::max();

// The name of a resource type or resource: a number ("#12" or 12) as decimal text, a name as
// written. False when the value names nothing.
bool resourceName(const com::Variant& v, QString& name)
{
    try {
        if (v.isString()) {
            name = v.stringValue();
            // "#12" and "#012" both become "12"; "#" alone is refused.
            if (name.startsWith(u'#')) {
                bool ok = false;
                const uint number = name.mid(1).toUInt(&ok);
                if (!ok)
                    return false;
                name = QString::number(number);
            }
            return !name.isEmpty();
        }
        if (v.isNumber()) {
            name = QString::number(com::CLng(v));
            return true;
        }
    } catch (const com::ComError&) {
    }
    return false;
}

// clsCalendar of the data layer's own library: no holidays.
HolidayTable builtInHolidays(Resources&)
{
    return HolidayTable();
}

} // namespace

void HolidayTable::Add(const QString& Name, PelmoraInterfaces::IRecurringPtr Rule)
{
    if (Exists(Name))
        com::raiseVb(com::vbeKeyExists);
    m_entries.emplace_back(Name, std::move(Rule));
}

bool HolidayTable::Exists(const QString& Name) const
{
    for (const Entry& e : m_entries)
        if (e.first == Name)
            return true;
    return false;
}

Resources::Resources() : Resources(QString::fromLatin1(kBuiltInResourceRoot), &builtInHolidays) {}

Resources::Resources(const QString& ResourceRoot, const HolidayCalendar& Holidays) : m_library(ResourceRoot)
{
    bool ok = false;
    m_localeId = m_library.strings().value(0).trimmed().toInt(&ok);
    if (!ok)
        m_localeId = 0;
    if (Holidays)
        m_holidays = Holidays(*this);
}

bool Resources::Export(const com::Variant& TypeID, const com::Variant& ResID, const QString& FileName)
{
    QString type, name;
    if (FileName.isEmpty() || !resourceName(TypeID, type) || !resourceName(ResID, name))
        return false;
    QByteArray bytes;
    if (!m_library.custom(type, name, bytes))
        return false;
    // The whole file is replaced: writing over a longer old file must not leave its tail behind.
    QSaveFile file(FileName);
    // Lets Qt write straight to the target where it cannot create a temporary file beside it.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

QString Resources::GetString(const com::Variant& ID)
{
    try {
        return GetString(com::CLng(ID));
    } catch (const com::ComError&) {
        return QString();
    }
}

QString Resources::GetString(int32_t ID)
{
    return m_library.strings().value(ID);
}

TravinLib::PicturePtr Resources::GetIcon(int32_t ID)
{
    return m_library.picture(TravinLib::Picture::Kind::Icon, ID);
}

TravinLib::PicturePtr Resources::GetBitmap(int32_t ID)
{
    return m_library.picture(TravinLib::Picture::Kind::Bitmap, ID);
}

TravinLib::PicturePtr Resources::GetCursor(int32_t ID)
{
    return m_library.picture(TravinLib::Picture::Kind::Cursor, ID);
}

bool Resources::GetFirst(double DtgStart, double DtgStop, double& T0, double& T1, QString& Name, int32_t& Level)
{
    m_walkStart = DtgStart;
    m_walkStop = DtgStop;
    m_walkIndex = 0;
    m_walkInstance = 0;
    return GetNext(T0, T1, Name, Level);
}

// T0, T1, Name and Level count only when the result is true, since skipped occurrences overwrite
// them too. If a rule raises, the walk stays at that occurrence.
bool Resources::GetNext(double& T0, double& T1, QString& Name, int32_t& Level)
{
    while (m_walkIndex < m_holidays.Count()) {
        const auto& [key, rule] = m_holidays.at(m_walkIndex);
        if (rule) {
            // 0 means the entry is not positioned yet. Before may answer 0 as well; occurrence 0
            // is then tried, and the increment below moves on to 1.
            if (m_walkInstance == 0)
                m_walkInstance = rule->Before(m_walkStart);
            if (m_walkInstance < 0)
                m_walkInstance = 1;
            // The 64-bit counter can step past the largest 32-bit number, which ends the loop
            // without overflow.
            while (m_walkInstance <= kLastInstance &&
                   rule->Instance(static_cast<int32_t>(m_walkInstance), T0, T1) != 0) {
                Name = key;
                Level = kHolidayLevel;
                ++m_walkInstance;
                // Both comparisons are strict: a holiday with T0 10 and T1 11 is outside a period
                // that stops at 10 or starts at 11.
                if (T0 < m_walkStop && T1 > m_walkStart)
                    return true;
                // Ending the entry here relies on occurrences coming in rising order. One that
                // starts exactly at the stop does not end it, so the next is still asked for.
                if (T0 > m_walkStop)
                    break;
            }
        }
        ++m_walkIndex;
        m_walkInstance = 0;
    }
    return false;
}

bool Resources::IsLeapYear(int32_t Y)
{
    // The year as a date's year: 0-29 mean 2000-2029 and 30-99 mean 1930-1999.
    int32_t year = Y;
    // 96 becomes 1996, a leap year, and 29 becomes 2029, which is not. Negative years match
    // neither branch and raise below.
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    if (year < 100 || year > 9999)
        com::raiseVb(com::vbeInvalidCall);
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace PelmoraData
