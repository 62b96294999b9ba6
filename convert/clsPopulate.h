#pragma once
// clsPopulate ("PelmoraConvert.clsPopulate"): fills a new database with a fixed example
// organisation: five groups, twenty names and fifteen activity types with their colours and
// group placements. Texts come from the root's current resources, so the example speaks the
// installation's language; numbers, colours and placements are the same in every language. It
// creates no activities, accounts or settings, checks nothing already there (a second call makes
// a second copy), and traps no error: what it wrote before a failure stays or goes with the
// caller's unit of work.
#include "platform/com/object.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraData {
class Root;
}

namespace PelmoraConvert {

inline const QString kPopulateProgId = QStringLiteral("PelmoraConvert.clsPopulate");
inline const QString kPopulateClsid = QStringLiteral("{6E0C5D31-8F2A-4B7E-9A34-2C51F0B7D8E6}");

class clsPopulate : public virtual com::Object {
public:
    // Fills the database behind Root (whose session may add groups, names and activity types)
    // and returns the new NameID of "User 1", the only name with a role (administrator).
    int32_t Populate(std::shared_ptr<PelmoraData::Root> Root);

    // The root being filled; Populate sets it.
    std::shared_ptr<PelmoraData::Root> mRoot;
};

} // namespace PelmoraConvert
