// The command contract's operand conventions, shown on two implementations written to the
// contract's words (one that compares names exactly, as the dialog library's commands do, one
// that upper-cases them, as the null command does), and the "Events" operand helpers.
#include "interfaces/IAppCommand.h"
#include "interfaces/IAppDialog.h"
#include "interfaces/IXtExecute.h"

#include <gtest/gtest.h>

#include <map>

using namespace TravinLib;
using com::Variant;

namespace {

// Accepts "Root" (an object, kept by reference) and "GroupID" (a Long, converted as CLng).
class ExactNames : public IAppCommand {
public:
    QString DialogClass() override { return QString(); }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_op; }
    void setOperation(int32_t NewOp) override { m_op = NewOp; }
    // The comparison is case-sensitive, and a name that is not known answers an empty Variant
    // instead of raising.
    Variant Operand(const QString& OpName) override
    {
        if (OpName == QLatin1String("Root"))
            return Variant(m_root);
        if (OpName == QLatin1String("GroupID"))
            return Variant(m_group);
        return Variant();
    }
    // An unknown name is ignored without an error. For GroupID the conversion runs before the
    // assignment, so when CLng raises, m_group keeps its former value.
    void setOperand(const QString& OpName, const Variant& RHS) override
    {
        if (OpName == QLatin1String("Root"))
            m_root = RHS.objectValue();
        else if (OpName == QLatin1String("GroupID"))
            m_group = com::CLng(RHS);
    }
    bool Prepare() override { return true; }
    bool Execute() override { return true; }
    bool Undo() override { return false; }
    bool Redo() override { return false; }

protected:
    int32_t m_op = 0;
    com::ObjectPtr m_root;
    // Reading GroupID before any successful write answers a Long 0, not an empty Variant. The
    // ExactLowerCaseWriteIgnored case relies on this to show that its write had no effect.
    int32_t m_group = 0;
};

// Only the name handling differs: both accessors map the name through canonical() and leave
// storage and conversion to ExactNames. Reading and writing must use the same mapping, or a value
// written under one spelling could not be read under another.
class UpperCasedNames : public ExactNames {
public:
    Variant Operand(const QString& OpName) override { return ExactNames::Operand(canonical(OpName)); }
    void setOperand(const QString& OpName, const Variant& RHS) override
    {
        ExactNames::setOperand(canonical(OpName), RHS);
    }

private:
    // Turns any spelling into the one the base class compares with, so "groupid" becomes "GROUPID"
    // and then "GroupID". Other names give a null string, which matches neither base name, so they
    // are ignored on writing and read as empty.
    static QString canonical(const QString& name)
    {
        const QString upper = name.toUpper();
        if (upper == QLatin1String("ROOT"))
            return QStringLiteral("Root");
        if (upper == QLatin1String("GROUPID"))
            return QStringLiteral("GroupID");
        return QString();
    }
};

struct ConventionCase {
    const char* name;
    bool upperCased;
    // Kept apart from readName so that a case can write under one spelling and read under another.
    const char* writeName;
    const char* readName;
    Variant written;
    Variant expected; // what reading answers afterwards
};

class OperandConventions : public ::testing::TestWithParam<ConventionCase> {};

// Writes one operand, reads one back and compares. Neither call may throw, because an unknown name
// is not an error under the contract.
TEST_P(OperandConventions, NamesAndValues)
{
    const ConventionCase& c = GetParam();
    // The two branches have different pointer types; the expression compiles because
    // UpperCasedNames derives from ExactNames.
    std::shared_ptr<IAppCommand> cmd = c.upperCased ? std::make_shared<UpperCasedNames>()
                                                    : std::make_shared<ExactNames>();
    EXPECT_NO_THROW(cmd->setOperand(c.writeName, c.written));
    Variant read;
    EXPECT_NO_THROW(read = cmd->Operand(c.readName));
    EXPECT_EQ(read, c.expected) << read.debugText().toStdString();
}

// In ExactLowerCaseWriteIgnored the 7 goes to "groupid", which ExactNames does not know, so
// GroupID still reads 0. With UpperCasedNames the same write lands, and "GROUPID" reads 7.
// NumbersKeptAsValues writes a 16-bit 4 and gets a 32-bit 4 back, because CLng converts on
// writing.
INSTANTIATE_TEST_SUITE_P(
    Contracts, OperandConventions,
    ::testing::Values(
        ConventionCase{"ExactSameName", false, "GroupID", "GroupID", Variant(int32_t(7)), Variant(int32_t(7))},
        ConventionCase{"ExactLowerCaseWriteIgnored", false, "groupid", "GroupID", Variant(int32_t(7)), Variant(int32_t(0))},
        ConventionCase{"ExactLowerCaseReadsEmpty", false, "GroupID", "groupid", Variant(int32_t(7)), Variant()},
        ConventionCase{"UpperCasedLowerCaseIsTheSameName", true, "groupid", "GROUPID", Variant(int32_t(7)), Variant(int32_t(7))},
        ConventionCase{"UnknownNameWriteIgnoredReadEmpty", false, "Colour", "Colour", Variant(int32_t(3)), Variant()},
        ConventionCase{"UpperCasedUnknownName", true, "Colour", "colour", Variant("x"), Variant()},
        ConventionCase{"NumbersKeptAsValues", false, "GroupID", "GroupID", Variant(int16_t(4)), Variant(int32_t(4))}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the pointers, so a command that handed back an equal copy would fail.
TEST(OperandConventions, ObjectOperandComesBackAsTheSameObject)
{
    auto root = std::make_shared<com::Object>();
    for (std::shared_ptr<IAppCommand> cmd :
         {std::shared_ptr<IAppCommand>(std::make_shared<ExactNames>()), std::shared_ptr<IAppCommand>(std::make_shared<UpperCasedNames>())}) {
        cmd->setOperand("Root", Variant(root));
        EXPECT_EQ(cmd->Operand("Root").objectValue(), root);
    }
}

// A known name with an unusable value does raise, unlike an unknown name. "abc" is no number and
// gives a type mismatch; 3e10 is a number but lies above 2147483647, the largest Long, and gives
// an overflow.
TEST(OperandConventions, WrongKindForAKnownNameRaisesTheCommandsOwnError)
{
    ExactNames cmd;
    try {
        cmd.setOperand("GroupID", Variant("abc"));
        FAIL();
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::vbeTypeMismatch);
    }
    try {
        cmd.setOperand("GroupID", Variant(3e10));
        FAIL();
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::vbeOverflow);
    }
}

// ---- "Events"

TEST(EventsOperand, BuildsLongsWithBounds0To1And0ToNMinus1)
{
    // The first index selects the field of an EventRef and the second the activity, so {1200, 3}
    // is stored at (0, 0) and (1, 0). Two activities give the second index an upper bound of 1.
    const Variant v = EventsOperand({{1200, 3}, {1201, 0}});
    ASSERT_TRUE(v.isArray());
    const com::SafeArray& a = v.array();
    ASSERT_EQ(a.dims(), 2);
    EXPECT_EQ(a.lbound(1), 0);
    EXPECT_EQ(a.ubound(1), 1);
    EXPECT_EQ(a.lbound(2), 0);
    EXPECT_EQ(a.ubound(2), 1);
    EXPECT_EQ(a.at(0, 0), Variant(int32_t(1200)));
    EXPECT_EQ(a.at(1, 0), Variant(int32_t(3)));
    EXPECT_EQ(a.at(0, 1), Variant(int32_t(1201)));
    EXPECT_EQ(a.at(1, 1), Variant(int32_t(0)));
    EXPECT_EQ(EventsFromOperand(v), (std::vector<EventRef>{{1200, 3}, {1201, 0}}));
}

// With no activities the upper bound n - 1 becomes -1, and such an array must still be readable.
// Empty and Null variants also read as no activities rather than as a type mismatch.
TEST(EventsOperand, NoActivities)
{
    const Variant v = EventsOperand({});
    EXPECT_EQ(v.array().ubound(2), -1);
    EXPECT_TRUE(EventsFromOperand(v).empty());
    EXPECT_TRUE(EventsFromOperand(Variant()).empty());
    EXPECT_TRUE(EventsFromOperand(Variant::null()).empty());
}

// The only column has index 5, so the reader has to start at the array's own lower bound and not
// at 0. The 16-bit 9 and the Double 2.0 are converted and give {9, 2}.
TEST(EventsOperand, ReadsOtherLowerBoundsOfTheSecondIndexAndIntegers)
{
    com::SafeArray a = com::SafeArray::matrix(0, 1, 5, 5);
    a.at(0, 5) = Variant(int16_t(9));
    a.at(1, 5) = Variant(2.0);
    EXPECT_EQ(EventsFromOperand(Variant(a)), (std::vector<EventRef>{{9, 2}}));
}

struct BadEvents {
    const char* name;
    Variant value;
    int32_t error;
};

class EventsOperandRefuses : public ::testing::TestWithParam<BadEvents> {};

TEST_P(EventsOperandRefuses, WrongShapesAndValues)
{
    try {
        EventsFromOperand(GetParam().value);
        FAIL() << "nothing raised";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), GetParam().error);
    }
}

// Builds a single column whose first index runs from l1 to u1, with every cell set to fill. This
// lets a case vary the bounds or the element kind without changing the rest.
Variant matrixOf(int32_t l1, int32_t u1, Variant fill)
{
    com::SafeArray a = com::SafeArray::matrix(l1, u1, 0, 0);
    for (int32_t i = l1; i <= u1; ++i)
        a.at(i, 0) = fill;
    return Variant(a);
}

// The first index must run exactly from 0 to 1: 1 to 2 has the right length but is refused, and so
// is 0 to 2. The last two cases have the right shape and fail on the element: text is a type
// mismatch, while 5e9 does not fit a Long and overflows.
INSTANTIATE_TEST_SUITE_P(
    Contracts, EventsOperandRefuses,
    ::testing::Values(BadEvents{"Number", Variant(int32_t(5)), com::vbeTypeMismatch},
                      BadEvents{"OneDimension", Variant(com::SafeArray::of({Variant(int32_t(1))})), com::vbeTypeMismatch},
                      BadEvents{"FirstIndexFrom1", matrixOf(1, 2, Variant(int32_t(1))), com::vbeTypeMismatch},
                      BadEvents{"ThreeRows", matrixOf(0, 2, Variant(int32_t(1))), com::vbeTypeMismatch},
                      BadEvents{"TextElement", matrixOf(0, 1, Variant("x")), com::vbeTypeMismatch},
                      BadEvents{"TooLarge", matrixOf(0, 1, Variant(5e9)), com::vbeOverflow}),
    [](const auto& info) { return std::string(info.param.name); });

// The identifiers are compared as text, so braces and letter case count too. The operation codes
// are pinned by number, so reordering or inserting an enumerator that shifts them fails here.
TEST(Contracts, InterfaceIdentifiers)
{
    EXPECT_STREQ(kIID_IAppCommand, "{31A36F55-0161-4D8D-821C-70A2DB617D8F}");
    EXPECT_STREQ(kIID_IAppDialog, "{AF732964-F36A-4A5E-A875-0A0DA8B6EDCB}");
    EXPECT_STREQ(PelmoraInterfaces::kIID_IAppDialogEvents, "{F26B688A-57CF-49E2-95C7-C3172495FBE6}");
    EXPECT_STREQ(PelmoraInterfaces::kIID_IXtExecute, "{B8A2657A-8631-443D-A750-CFF4661FB494}");
    EXPECT_STREQ(PelmoraInterfaces::kIID_IXtExecuteEvents, "{5A5EEAD3-77BE-4AF3-9E99-0E08A0341AF7}");
    EXPECT_EQ(ecoInsert, 1);
    EXPECT_EQ(ecoDelete, 2);
    EXPECT_EQ(ecoUpdate, 3);
    EXPECT_EQ(ecoCopy, 4);
}

} // namespace
