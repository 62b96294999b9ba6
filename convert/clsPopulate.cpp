/*
 * Builds the example data from three constant tables, passing over each once. Populate creates the
 * groups first and keeps their new ids in an array; the name and activity type rows refer to
 * groups by label, and a label is the index into that array. The groups therefore have to exist
 * before the other two tables are written. Texts are looked up by number while writing, so the
 * tables hold no wording.
 */
#include "convert/clsPopulate.h"

#include "data/Groups.h"
#include "data/Names.h"
#include "data/Root.h"
#include "data/Types.h"
#include "data/clsPermissions.h"

#include <array>
#include <vector>

namespace PelmoraConvert {

namespace {

// Owner groups the data layer is given: the users' group for groups and activity types, the
// managers' group for names.
constexpr int32_t kGroupOwner = 3;
constexpr int32_t kTypeOwner = 3;
constexpr int32_t kNameOwner = 2;

// Labels G0 to G4 of the groups, in the order they are made.
enum Group { G0, G1, G2, G3, G4 };

struct GroupRow {
    int32_t textId;
};
// The row order has to match the labels: G3 has the value 3 and picks the fourth id, that of text
// 3903. Moving a row here moves names and activity types into another group.
constexpr std::array<GroupRow, 5> kGroups{{{3900}, {3901}, {3902}, {3903}, {3904}}};

struct NameRow {
    int32_t textId;
    int32_t color; // red in the low byte
    int32_t role;
    std::vector<Group> groups;
};

struct TypeRow {
    int32_t textId;
    int32_t color;
    std::vector<Group> groups;
};

constexpr int32_t kAdmin = PelmoraData::esrAdmin;
constexpr int32_t kNone = PelmoraData::esrNone;

// Text 3921 ("Machine 3") is left out: the machines are 1, 2, 4 and 5.
const std::vector<NameRow>& nameRows()
{
    // With red in the low byte, 0xFFEEEE reads as blue FF, green EE, red EE, a pale blue. The row
    // of text 3910 has to stay first, because Populate returns the id of the first name it makes.
    static const std::vector<NameRow> rows{
        {3910, 0xFFEEEE, kAdmin, {G0}},    {3911, 0xEECCEE, kNone, {G0, G1}}, {3912, 0xEECCEE, kNone, {G0, G1}},
        {3913, 0xEECCEE, kNone, {G0, G1}}, {3914, 0xCCEEEE, kNone, {G0, G2}}, {3915, 0xCCEEEE, kNone, {G0, G2}},
        {3916, 0xEEEEDD, kNone, {G0, G3}}, {3917, 0xEEEEDD, kNone, {G0, G3}}, {3918, 0xEEEEDD, kNone, {G0, G3}},
        {3919, 0xAAAAAA, kNone, {G3}},     {3920, 0xAAAAAA, kNone, {G3}},     {3922, 0xAAAAAA, kNone, {G3}},
        {3923, 0xAAAAAA, kNone, {G3}},     {3924, 0xAAAAAA, kNone, {G4}},     {3925, 0xAAAAAA, kNone, {G4}},
        {3926, 0xAAAAAA, kNone, {G4}},     {3927, 0xDDEEEE, kNone, {G4}},     {3928, 0xDDEEEE, kNone, {G4}},
        {3929, 0x777777, kNone, {G4}},     {3930, 0x777777, kNone, {G4}},
    };
    return rows;
}

const std::vector<TypeRow>& typeRows()
{
    static const std::vector<TypeRow> rows{
        {3931, 0xFF0000, {G0, G1, G2}}, {3932, 0x00FFFF, {G0, G1, G2}}, {3933, 0x0080FF, {G0, G1, G2}},
        {3934, 0xFFFF00, {G0, G1, G2}}, {3935, 0xFF00FF, {G0, G1}},     {3936, 0x800080, {G0, G1}},
        {3937, 0xFFFFFF, {G0, G1, G2}}, {3945, 0x0000FF, {G0, G1, G2}}, {3940, 0x6DBCF5, {G2, G3}},
        {3941, 0xFFFFFF, {G2, G3}},     {3942, 0x000000, {G2, G3}},     {3943, 0x0000FF, {G4}},
        {3944, 0x00FF00, {G4}},         {3938, 0xFF00FF, {G3}},         {3939, 0xFF0000, {G3}},
    };
    return rows;
}

} // namespace

int32_t clsPopulate::Populate(std::shared_ptr<PelmoraData::Root> Root)
{
    mRoot = std::move(Root);
    PelmoraData::Root& root = *mRoot;
    const TravinLib::IResourcesPtr res = root.Resources(0);
    // Without resources each text is empty, and the rows are still added.
    auto text = [&](int32_t id) { return res ? res->GetString(id) : QString(); };
    const auto groups = root.CreateGroups();
    const auto names = root.CreateNames();
    const auto types = root.CreateTypes();

    std::array<int32_t, kGroups.size()> groupIds{};
    for (size_t i = 0; i < kGroups.size(); ++i) {
        groupIds[i] = groups->AddNew(text(kGroups[i].textId), kGroupOwner);
        // Positions count from 1: G0 gets 1 and G4 gets 5.
        groups->setPosition(groupIds[i], static_cast<int32_t>(i) + 1);
    }

    // 0 means that no name has been made yet; the first id replaces it and later rows leave it
    // alone.
    int32_t firstName = 0;
    for (const NameRow& row : nameRows()) {
        const int32_t id = names->AddNew(text(row.textId), row.color, kNameOwner);
        if (firstName == 0)
            firstName = id;
        names->setRole(id, row.role);
        for (Group g : row.groups)
            names->Map(id, groupIds[g], 0);
    }

    for (const TypeRow& row : typeRows()) {
        const int32_t id = types->AddNew(text(row.textId), row.color, kTypeOwner);
        for (Group g : row.groups)
            types->Map(id, groupIds[g], 0);
    }
    return firstName;
}

} // namespace PelmoraConvert
