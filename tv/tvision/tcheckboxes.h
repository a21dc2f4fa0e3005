#pragma once
// TCheckBoxes: " [X] " items; bit i of value is item i.

#include <tvision/tcluster.h>

class TCheckBoxes : public TCluster
{
public:
    TCheckBoxes(const TRect &bounds, TSItem *aStrings) noexcept;

    void draw() override;
    /// Whether item is checked.
    Boolean mark(int item) override;
    /// Toggles item.
    void press(int item) override;
};
