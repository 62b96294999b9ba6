/*
 * Translates between drop effect masks and Qt's drop actions and runs a drag with them. The
 * allowed mask goes in as actions; the changes during the drag and the final result come back as
 * effects through effectOf.
 */
#include "timegrid/host/dragdriver.h"

#include "timegrid/host/dataobject.h"

#include <QDrag>
#include <QWidget>

namespace VarnettaLib::host {

Qt::DropActions dropActionsOf(int32_t effects)
{
    Qt::DropActions a;
    if (effects & deCopy)
        a |= Qt::CopyAction;
    if (effects & deMove)
        a |= Qt::MoveAction;
    return a;
}

int32_t effectOf(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return deCopy;
    case Qt::MoveAction:
    case Qt::TargetMoveAction: return deMove;
    default: return deNone;
    }
}

int32_t QDragDriver::Exec(QWidget& source, std::unique_ptr<QMimeData> data, int32_t allowed,
                          const std::function<void(int32_t effect)>& feedback)
{
    auto* drag = new QDrag(&source);
    // setMimeData takes ownership of the payload, so the unique_ptr has to let go of it here.
    drag->setMimeData(data.release());
    QObject::connect(drag, &QDrag::actionChanged, &source, [feedback](Qt::DropAction a) {
        if (feedback)
            feedback(effectOf(a));
    });
    const Qt::DropActions actions = dropActionsOf(allowed);
    // A mask with neither copy nor move would leave nothing to offer, so copy is offered instead.
    const Qt::DropAction result = drag->exec(actions ? actions : Qt::CopyAction);
    return effectOf(result);
}

} // namespace VarnettaLib::host
