/*
 * Tracks one mouse edit of the selected blocks, from the press to the command that carries it out.
 * HitMode picks the mode from the pointer position, Drag fixes the starting point, Dragged shifts
 * or widens the selection as the pointer moves, and MakeCommand turns the result into one command
 * or a bulk of them and then resets the state. These steps share the mode, the selection and the
 * snapped positions, so the mode must be set before Drag runs.
 */
#include "shell/mainwindow/clsDragState.h"

#include "data/Events.h"
#include "data/Root.h"
#include "platform/com/comerror.h"
#include "shell/commands/clsBulkCommand.h"
#include "shell/commands/clsNullCommand.h"
#include "shell/modPelmoraShell.h"

#include <cfloat>
#include <cmath>

namespace PelmoraShell {

namespace {

// Built-in text 4590: "You are not authorized to add new activity-bars."
constexpr int32_t kErrNotAuthorizedToAdd = 4590;

com::Variant dateOf(double value)
{
    return com::Variant(com::OleDate{value});
}

} // namespace

float clsDragState::snap(double x) const
{
    // Rounds to the nearest multiple of Resolution, with halves going up: for Resolution 2, 5
    // becomes 6 and -5 becomes -4.
    if (Resolution == 0)
        com::raiseVb(com::vbeDivByZero);
    const double snapped = std::floor(x / Resolution + 0.5) * Resolution;
    // Tested while still a double, because narrowing a value beyond the float range is undefined.
    // Infinity and NaN end here too.
    if (!std::isfinite(snapped) || std::fabs(snapped) > static_cast<double>(FLT_MAX))
        com::raiseVb(com::vbeOverflow);
    return static_cast<float>(snapped);
}

void clsDragState::X0(double x)
{
    m_x0 = snap(x);
}

// Switches only between move and copy; in the other modes the call has no effect.
void clsDragState::Duplicate(bool Value)
{
    if (m_mode == edmMove && Value)
        m_mode = edmCopy;
    else if (m_mode == edmCopy && !Value)
        m_mode = edmMove;
}

// Deselects the blocks but keeps the m_selection pointer; MakeCommand drops that itself
// afterwards.
void clsDragState::Clear()
{
    m_mode = edmNone;
    m_block.reset();
    if (!m_selection)
        return;
    // Each deselection takes the block out of the selection; counting down ends the loop even
    // when a block stays in.
    for (int32_t i = m_selection->Count(); i >= 1; --i) {
        // One deselection may remove several blocks, so the index is checked against the current
        // count before Item is called.
        if (i > m_selection->Count())
            continue;
        m_selection->Item(com::Variant(i))->Selected(false);
    }
}

int32_t clsDragState::HitMode(const VarnettaLib::BlockPtr& Block, float X, int32_t Row)
{
    // The block is remembered even when the result is edmNone, and a later Drag would select it.
    m_mode = edmNone;
    m_block = Block;
    if (!Block || Block->Row() != Row)
        return m_mode;
    // An edge is hit within a third of a step, exclusive. With Resolution 3 and a wide block
    // starting at 10, X = 10.9 gives 2.7 and takes the start edge, while X = 11 gives 3 and means
    // a move.
    const float r = static_cast<float>(Resolution);
    const float left = Block->Left();
    const float right = static_cast<float>(left + Block->Width());
    // The start edge is tested first, so a block narrower than two thirds of a step is always
    // taken by its start.
    if (static_cast<float>(std::fabs(left - X) * 3.0f) < r)
        m_mode = edmStartEdge;
    else if (static_cast<float>(std::fabs(right - X) * 3.0f) < r)
        m_mode = edmEndEdge;
    else if (X > left && X < right)
        m_mode = edmMove;
    return m_mode;
}

void clsDragState::Edit(const SelectionPtr& Selection, const VarnettaLib::BlockPtr& Block)
{
    // Checked before anything is assigned, so a missing block leaves the previous state as it was.
    if (!Block)
        com::raiseVb(com::vbeObjectNotSet);
    Block->Selected(true);
    m_selection = Selection;
    m_block = Block;
    m_mode = edmEdit;
}

void clsDragState::Delete(const SelectionPtr& Selection)
{
    m_selection = Selection;
    // A delete applies to the whole selection, so no single block is held.
    m_block.reset();
    m_mode = edmDelete;
}

void clsDragState::DragNew(const SelectionPtr& Selection, const VarnettaLib::BlockPtr& Block)
{
    if (!Block)
        com::raiseVb(com::vbeObjectNotSet);
    Block->Selected(true);
    m_block = Block;
    // Must precede Drag, which reads the mode to decide whether rows may change.
    m_mode = edmNew;
    Drag(Selection);
}

void clsDragState::Drag(const SelectionPtr& Selection)
{
    m_selection = Selection;
    if (m_block)
        m_block->Selected(true);
    m_startAtPress = Start;
    m_x1 = m_x0;
    m_r1 = R0;
    // -1 means the drag cannot change rows. Only a copy or move whose blocks all share one row
    // gets a row number here, and row 0 counts as valid.
    m_oneRow = -1;
    if ((m_mode == edmCopy || m_mode == edmMove) && m_selection && m_selection->Count() > 0) {
        const int32_t row = m_selection->Item(com::Variant(int32_t{1}))->Row();
        bool shared = true;
        for (const VarnettaLib::BlockPtr& b : m_selection->NewEnum()) {
            if (b->Row() != row) {
                shared = false;
                break;
            }
        }
        if (shared)
            m_oneRow = row;
    }
}

void clsDragState::Dragged(float X, int32_t Row)
{
    // Subtracted in 64 bits so that the range check below sees the true difference before it is
    // cast to 32 bits.
    const int64_t offset = m_oneRow >= 0 ? static_cast<int64_t>(Row) - R0 : 0;
    if (offset < INT32_MIN || offset > INT32_MAX)
        com::raiseVb(com::vbeOverflow);
    if (!m_selection)
        com::raiseVb(com::vbeObjectNotSet);
    // Snapped into a local first: if snap raises, m_r1 and m_x1 still hold the last good position.
    const float x1 = snap(static_cast<double>(X));
    m_r1 = Row;
    m_x1 = x1;
    const double d = T1() - T0();
    double shift = d;
    double widen = 0;
    // For d = 2, a move passes shift 2 and widen 0, an end edge 0 and 2, and a start edge 2 and
    // -2, so there the two cancel out at the far end.
    switch (m_mode) {
    case edmNew:
    case edmEndEdge:
        shift = 0;
        widen = d;
        break;
    case edmStartEdge:
        widen = -d;
        break;
    default:
        break;
    }
    m_selection->Move(static_cast<float>(shift), static_cast<int32_t>(offset), static_cast<float>(widen));
}

// Repeats the last drag position, for use when the values it depends on have changed. Without a
// selection it returns quietly, where Dragged would raise.
void clsDragState::Refresh()
{
    if (m_selection && m_mode != edmNone)
        Dragged(m_x1, m_r1);
}

// Returns null when nothing is selected.
TravinLib::IAppCommandPtr clsDragState::MakeCommand()
{
    const int32_t n = m_selection ? m_selection->Count() : 0;
    // No command stands for "no edit" with blocks selected.
    if (n > 0 && m_mode == edmNone)
        com::raiseVb(com::vbeInvalidCall);
    TravinLib::IAppCommandPtr result;
    if (n == 1) {
        result = MakeBlockCommand(m_selection->Item(com::Variant(int32_t{1})));
    } else if (n >= 2) {
        auto bulk = std::make_shared<clsBulkCommand>();
        // Each block's command is filed in the bulk under the block's key.
        for (const VarnettaLib::BlockPtr& b : m_selection->NewEnum())
            bulk->Add(MakeBlockCommand(b), b->Key());
        bulk->setOperand(QStringLiteral("Root"), com::Variant(com::ObjectPtr(Root)));
        result = bulk;
    }
    // Comes after the commands are built, since MakeBlockCommand reads m_mode. If building raises,
    // the mode and selection are still in place.
    Clear();
    m_selection.reset();
    return result;
}

TravinLib::IAppCommandPtr clsDragState::MakeBlockCommand(const VarnettaLib::BlockPtr& Block)
{
    if (m_mode == edmNew) {
        // The right to insert is checked for NameID before the command is created, and only for
        // new blocks.
        if (!Root)
            com::raiseVb(com::vbeObjectNotSet);
        if (!Root->CreateEvents()->Granted(TravinLib::ecoInsert, NameID))
            RaiseAppError(kErrNotAuthorizedToAdd, QString(), QString());
    }
    const bool activity = m_mode == edmNew || m_mode == edmDelete || m_mode == edmEdit;
    TravinLib::IAppCommandPtr cmd = CreatePlugin(activity ? QStringLiteral("EditEvents") : QStringLiteral("MoveEvents"),
                                                 QStringLiteral("PelmoraDlg"));
    // Update stays in force for moves, both edge drags and edits.
    int32_t op = TravinLib::ecoUpdate;
    if (m_mode == edmNew)
        op = TravinLib::ecoInsert;
    else if (m_mode == edmDelete)
        op = TravinLib::ecoDelete;
    else if (m_mode == edmCopy)
        op = TravinLib::ecoCopy;
    cmd->setOperation(op);

    const double d = T1() - T0();
    // The block's own time: its Left counts from the start it was positioned against, which a
    // scroll during the drag leaves behind until the grid is refilled.
    const double at = static_cast<double>(Block->Left()) + BlockStart;
    const double width = static_cast<double>(Block->Width());
    // Without a shared row these are empty Variants, as they are for edge drags, where Drag leaves
    // m_oneRow at -1.
    const com::Variant nameFrom = m_oneRow >= 0 ? com::Variant(NameID) : com::Variant();
    const com::Variant nameTo = m_oneRow >= 0 ? com::Variant(TargetNameID) : com::Variant();
    const QString t0 = QStringLiteral("T0"), t1 = QStringLiteral("T1");
    const QString n0 = QStringLiteral("N0"), n1 = QStringLiteral("N1");
    // With BlockStart 100, Left 3, Width 2 and d = 1, at is 103: a move or copy gives 104 to 106,
    // a start edge 104 to 105, and an end edge 103 to 106.
    switch (m_mode) {
    case edmNew:
        cmd->setOperand(t0, dateOf(T0()));
        cmd->setOperand(t1, dateOf(T1()));
        cmd->setOperand(n0, com::Variant(NameID));
        break;
    case edmCopy:
        cmd->setOperand(t0, dateOf(at + d));
        cmd->setOperand(t1, dateOf(at + d + width));
        cmd->setOperand(n0, com::Variant(NameID));
        cmd->setOperand(n1, nameTo);
        break;
    case edmMove:
        cmd->setOperand(t0, dateOf(at + d));
        cmd->setOperand(t1, dateOf(at + d + width));
        cmd->setOperand(n0, nameFrom);
        cmd->setOperand(n1, nameTo);
        break;
    case edmStartEdge:
        cmd->setOperand(t0, dateOf(at + d));
        cmd->setOperand(t1, dateOf(at + width));
        cmd->setOperand(n0, nameFrom);
        cmd->setOperand(n1, nameTo);
        break;
    case edmEndEdge:
        cmd->setOperand(t0, dateOf(at));
        cmd->setOperand(t1, dateOf(at + width + d));
        cmd->setOperand(n0, nameFrom);
        cmd->setOperand(n1, nameTo);
        break;
    default:
        break; // delete and edit carry no times
    }
    cmd->setOperand(QStringLiteral("GroupID"), com::Variant(GroupID));
    cmd->setOperand(QStringLiteral("TypeID"), com::Variant(TypeID));
    cmd->setOperand(QStringLiteral("Root"), com::Variant(com::ObjectPtr(Root)));
    // A new block gets no EventID or Instance; the other modes take both from the block's key.
    if (m_mode != edmNew) {
        cmd->setOperand(QStringLiteral("EventID"), com::Variant(KeyID(Block->Key())));
        cmd->setOperand(QStringLiteral("Instance"), com::Variant(KeyInstance(Block->Key())));
    }
    return cmd;
}

TravinLib::IAppCommandPtr clsDragState::MakeOperands(const SelectionPtr& Selection)
{
    auto operands = std::make_shared<clsNullCommand>();
    operands->Root = State().Root;
    operands->GroupID = GroupID;
    operands->NameID = NameID;
    operands->TypeID = TypeID;
    operands->DtgStart = 0;
    const int32_t n = Selection ? Selection->Count() : 0;
    // An empty selection sets Events to an empty Variant and leaves EventID and Instance unset.
    if (n == 0) {
        operands->setOperand(QStringLiteral("Events"), com::Variant());
        return operands;
    }
    // Two rows by n columns, both counted from 0: row 0 holds the event IDs and row 1 the
    // instances. Item counts from 1, hence i + 1 below.
    com::SafeArray events = com::SafeArray::matrix(0, 1, 0, n - 1);
    for (int32_t i = 0; i < n; ++i) {
        const QString key = Selection->Item(com::Variant(i + 1))->Key();
        events.at(0, i) = com::Variant(KeyID(key));
        events.at(1, i) = com::Variant(KeyInstance(key));
    }
    // The first block's values are copied out before events is moved into its operand, after which
    // the array must not be read.
    const com::Variant eventId = events.at(0, 0);
    const com::Variant instance = events.at(1, 0);
    operands->setOperand(QStringLiteral("Events"), com::Variant(std::move(events)));
    operands->setOperand(QStringLiteral("EventID"), eventId);
    operands->setOperand(QStringLiteral("Instance"), instance);
    return operands;
}

} // namespace PelmoraShell
