#pragma once
// GridOwnerDouble: the part of the grid control that the block model and selection talk to, for
// tests. It handles a change of Selected as the grid does (include or exclude, outline visible
// only while dragging, then ItemClick) and records the ItemClick keys.
#include "timegrid/blocks.h"

#include <QStringList>

namespace VarnettaLib::testing {

class GridOwnerDouble : public IGridOwner {
public:
    explicit GridOwnerDouble(Blocks& model) : m_model(model) { m_model.Owner(this); }
    ~GridOwnerDouble() override { m_model.Owner(nullptr); }

    OutlineArray outlines;
    float scaleLeft = 0;
    bool dragging = false;
    int32_t topRow = 1;
    QStringList itemClicks;

    void SelectedChanged(const BlockPtr& block) override;
    int32_t OutlineCount() override { return outlines.OutlineCount(); }
    Outline& OutlineAt(int32_t index) override { return outlines.OutlineAt(index); }
    float ScaleLeft() override { return scaleLeft; }
    bool Dragging() override { return dragging; }
    int32_t TopRow() override { return topRow; }
    void OutlinesMoved() override { ++outlineMoves; }
    int outlineMoves = 0;

    // Outline indices bound to a key.
    int32_t outlineOf(const QString& key);

private:
    Blocks& m_model;
};

} // namespace VarnettaLib::testing
