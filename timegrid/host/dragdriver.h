#pragma once
// DragDriver: the seam between a control and the toolkit's drag loop. The control asks it to run
// one drag of a payload and gets the final drop effect back; while the drag runs the driver tells
// the control each change of the effect the target offers. QDragDriver runs a real QDrag; tests
// install a driver of their own, because the toolkit's nested drag loop cannot be driven on the
// offscreen platform.
#include <QMimeData>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace VarnettaLib::host {

class DragDriver {
public:
    virtual ~DragDriver() = default;
    // Runs the drag from source and returns the effect of the drop (0 when none). allowed is a
    // mask of deCopy and deMove; feedback gets every new effect offered.
    virtual int32_t Exec(QWidget& source, std::unique_ptr<QMimeData> data, int32_t allowed,
                         const std::function<void(int32_t effect)>& feedback) = 0;
};

class QDragDriver : public DragDriver {
public:
    int32_t Exec(QWidget& source, std::unique_ptr<QMimeData> data, int32_t allowed,
                 const std::function<void(int32_t effect)>& feedback) override;
};

// Toolkit drop actions and drop effects, both ways.
Qt::DropActions dropActionsOf(int32_t effects);
int32_t effectOf(Qt::DropAction action);

} // namespace VarnettaLib::host
