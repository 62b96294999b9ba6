#pragma once
// clsDragState: one mouse edit of the main window's block view, from the press to the command
// it becomes. The owner (the main window) writes its fields and drives the operations below in
// the order press -> HitMode -> Edit, DragNew or Drag -> Dragged/Refresh -> MakeCommand; the
// state shows the edit as outlines of the selected blocks and at the end builds one activity
// command per block (EditEvents or MoveEvents of the dialog library), several of them inside a
// composite. It also builds the operand set of a selection that open dialogs are told about.
//
// Horizontal positions are days since the start of the time window shown; rows count from 1.
// Dates are OLE automation dates. None of the operations handles a failure: a failure of the
// block view, the plug-in factory or a command reaches the caller's handler, and MakeCommand
// has then changed nothing.
#include "interfaces/IAppCommand.h"
#include "timegrid/block.h"
#include "timegrid/selection.h"

#include <cstdint>
#include <memory>

namespace PelmoraData {
class Root;
}

namespace PelmoraShell {

// The kinds of edit.
enum EDragMode : int32_t {
    edmNone = 0,
    edmNew = 1,       // a new activity dragged out: EditEvents, insert
    edmDelete = 2,    // EditEvents, delete
    edmEdit = 3,      // EditEvents, update
    edmCopy = 4,      // MoveEvents, copy
    edmMove = 5,      // MoveEvents, update
    edmStartEdge = 6, // MoveEvents, update of the start
    edmEndEdge = 7,   // MoveEvents, update of the end
};

class clsDragState {
public:
    using SelectionPtr = std::shared_ptr<VarnettaLib::Selection>;

    // ---- The owner's fields; each is written before it is needed.
    std::shared_ptr<PelmoraData::Root> Root; // handed to every command; asked for permission
    double Start = 0;          // start of the time window shown now
    double Resolution = 0;     // snapping unit of the selected scale, in days
    int32_t GroupID = 0;
    int32_t TypeID = 0;
    int32_t R0 = 0;            // row of the press
    int32_t NameID = 0;        // NameID of row R0
    int32_t TargetNameID = 0;  // NameID of the row under the drop
    // The window start the grid's blocks were last positioned against: a block's time is its
    // Left plus this, whatever the window shows while a drag scrolls it.
    double BlockStart = 0;

    // ---- Operations, in their published order.
    // Snaps x to the resolution and keeps it as the press position. Resolution 0 raises 11, a
    // result beyond single precision 6.
    void X0(double x);
    double X0() const { return static_cast<double>(m_x0); }
    double X1() const { return static_cast<double>(m_x1); }
    int32_t R1() const { return m_r1; }
    // The time of the press (against the start shown when the drag began) and the time under
    // the pointer now (against the start shown now): T1 - T0 is the drag's true distance.
    double T0() const { return static_cast<double>(m_x0) + m_startAtPress; }
    double T1() const { return static_cast<double>(m_x1) + Start; }
    int32_t Mode() const { return m_mode; }
    VarnettaLib::BlockPtr Block() const { return m_block; }
    // True switches a move to a copy, False a copy back to a move; other modes stay.
    void Duplicate(bool Value);
    bool Duplicate() const { return m_mode == edmCopy; }
    // Ends the edit: mode 0, no block, the held selection emptied from its last block to its
    // first. The selection stays held until MakeCommand.
    void Clear();
    // Classifies a press at X in Row on Block: 0 without a block or in another row, 6 near its
    // start, 7 near its end, 5 inside, else 0. Keeps the result as the mode and the block
    // whatever the result.
    int32_t HitMode(const VarnettaLib::BlockPtr& Block, float X, int32_t Row);
    void Edit(const SelectionPtr& Selection, const VarnettaLib::BlockPtr& Block);
    void Delete(const SelectionPtr& Selection);
    void DragNew(const SelectionPtr& Selection, const VarnettaLib::BlockPtr& Block);
    void Drag(const SelectionPtr& Selection);
    // Follows the pointer: the outlines of the selection shifted and widened by the mode.
    // Raises 91 without a selection and 6 for a row offset beyond 32 bits, before changing
    // anything.
    void Dragged(float X, int32_t Row);
    // Dragged again at the last pointer position, when an edit with a selection runs.
    void Refresh();
    // The command of the edit (none for no selected block), then the edit is ended and the
    // selection dropped. Mode 0 with blocks selected raises 5; mode 1 for a name the session
    // may not add for raises application error 4590.
    TravinLib::IAppCommandPtr MakeCommand();
    // The null command that carries the selection's activities to open dialogs.
    TravinLib::IAppCommandPtr MakeOperands(const SelectionPtr& Selection);

private:
    TravinLib::IAppCommandPtr MakeBlockCommand(const VarnettaLib::BlockPtr& Block);
    float snap(double x) const;

    float m_x0 = 0;
    float m_x1 = 0;
    double m_startAtPress = 0;
    int32_t m_r1 = 0;
    int32_t m_oneRow = -1;
    int32_t m_mode = edmNone;
    VarnettaLib::BlockPtr m_block;
    SelectionPtr m_selection;
};

} // namespace PelmoraShell
