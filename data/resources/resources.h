#pragma once
// Resources: the texts, pictures and holidays of one language. The data layer's built-in object
// serves the English string table and has no holidays; a language pack makes the same class
// with the resource root of its own library and a calendar that fills its holiday table.
// The holiday walk (GetFirst/GetNext) keeps its state in the object: one walk at a time.
#include "interfaces/ICalendar.h"
#include "interfaces/IRecurring.h"
#include "interfaces/IResources.h"
#include "data/resources/resourcelibrary.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace PelmoraData {

inline constexpr const char* kCLSID_Resources = "{0439E4FB-B801-4568-B6C3-16CD10A8E916}";
inline constexpr const char* kIID__Resources = "{BF67E91F-A39F-4753-B81F-F30F2E9D75C3}";
inline constexpr const char* kIID_IResources = "{E3BF38C8-002D-480C-A869-885BFB1289A9}";
inline constexpr const char* kIID_ICalendar = "{D495D229-222E-449F-8CFE-38666030301C}";

// The resource root of the data layer's own library.
inline constexpr const char* kBuiltInResourceRoot = ":/PelmoraData";

// Every holiday of a table is reported with this level; the main program colours by level.
inline constexpr int32_t kHolidayLevel = 2;

// The first year of a holiday rule unless a later one is given: the first Gregorian Easter.
inline constexpr int32_t kHolidayFirstYear = 1583;

// The holiday table: holiday name (the text shown) -> rule, in the order the entries were added.
// Names are unique, compared exactly.
class HolidayTable {
public:
    using Entry = std::pair<QString, PelmoraInterfaces::IRecurringPtr>;

    // Adds an entry at the end; a name already present raises 457.
    void Add(const QString& Name, PelmoraInterfaces::IRecurringPtr Rule);
    bool Exists(const QString& Name) const;
    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    const Entry& at(int32_t index) const { return m_entries.at(static_cast<size_t>(index)); }

private:
    std::vector<Entry> m_entries;
};

class Resources;

// clsCalendar.Holidays: makes and fills the holiday table of a library.
using HolidayCalendar = std::function<HolidayTable(Resources& Res)>;

class Resources : public TravinLib::IResources, public TravinLib::ICalendar {
public:
    // The built-in English resources: the data layer's own table, no holidays.
    Resources();
    // The resources of the library under ResourceRoot, with the holidays Holidays makes.
    Resources(const QString& ResourceRoot, const HolidayCalendar& Holidays);

    // _Resources
    // Writes the custom resource ResID of type TypeID to FileName, replacing the file; false on
    // any failure (the file is then left as it was).
    bool Export(const com::Variant& TypeID, const com::Variant& ResID, const QString& FileName);
    // The text of ID converted to a Long; "" for any failure, a non-number included.
    QString GetString(const com::Variant& ID);

    // IResources
    TravinLib::PicturePtr GetIcon(int32_t ID) override;
    TravinLib::PicturePtr GetBitmap(int32_t ID) override;
    TravinLib::PicturePtr GetCursor(int32_t ID) override;
    QString GetString(int32_t ID) override;
    int32_t LocaleID() override { return m_localeId; }

    // ICalendar
    bool GetFirst(double DtgStart, double DtgStop, double& T0, double& T1, QString& Name,
                  int32_t& Level) override;
    bool GetNext(double& T0, double& T1, QString& Name, int32_t& Level) override;
    double Easter(int32_t Y) override;
    bool IsLeapYear(int32_t Y) override;

    // The holiday factories, for a library's calendar: one whole day every year from FirstYear
    // on (1583 unless the law made the day later), by month and day, or by its distance in days
    // from Easter Sunday; with a LastYear (0: none) the rule ends after that year.
    PelmoraInterfaces::IRecurringPtr HolidayByDate(int32_t Month, int32_t Day,
                                                   int32_t FirstYear = kHolidayFirstYear, int32_t LastYear = 0);
    PelmoraInterfaces::IRecurringPtr HolidayByEaster(int32_t Offset, int32_t FirstYear = kHolidayFirstYear,
                                                     int32_t LastYear = 0);

    const HolidayTable& Holidays() const { return m_holidays; }

private:
    ResourceLibrary m_library;
    int32_t m_localeId = 0;
    HolidayTable m_holidays;

    // The walk: the period, the current entry and the occurrence to try next (0: the entry
    // has not been positioned in the period yet).
    double m_walkStart = 0;
    double m_walkStop = 0;
    int32_t m_walkIndex = 0;
    int64_t m_walkInstance = 0;
};

} // namespace PelmoraData
