#pragma once
// IFilterEvents: the progress calls of a conversion. A reader of an older release's database
// tells its client, through these, each item that it carried over (OnItem) or could not carry
// over (OnError). The class is creatable ("PelmoraConvert.IFilterEvents") and its own bodies do
// nothing; the converter's public class implements it and turns the calls into its events.
#include "platform/com/object.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraConvert {

inline const QString kIFilterEventsProgId = QStringLiteral("PelmoraConvert.IFilterEvents");
inline const QString kIFilterEventsClsid = QStringLiteral("{40F36D02-E33B-11D5-B158-00485485426E}");
inline const QString kIID__IFilterEvents = QStringLiteral("{40F36D01-E33B-11D5-B158-00485485426E}");

// The kinds of items a conversion carries; held in 32-bit integers, so a reader may pass any
// value (one outside 0 to 6 has the empty text).
enum EItemType : int32_t {
    eitProperty = 0,
    eitHollyday = 1,
    eitGroup = 2,
    eitEventType = 3,
    eitName = 4,
    eitEvent = 5,
    eitAccount = 6,
};
inline const QString kEItemTypeId = QStringLiteral("{40F36D03-E33B-11D5-B158-00485485426E}");

class IFilterEvents : public virtual com::Object {
public:
    // Slot 0: the reader carried one item over; ItemName is the reader's text for it.
    virtual void OnItem(int32_t ItemType, const QString& ItemName) { (void)ItemType, (void)ItemName; }
    // Slot 1: the reader could not carry an item over.
    virtual void OnError(int32_t ItemType, const QString& ItemName) { (void)ItemType, (void)ItemName; }
};

using IFilterEventsPtr = std::shared_ptr<IFilterEvents>;

} // namespace PelmoraConvert
