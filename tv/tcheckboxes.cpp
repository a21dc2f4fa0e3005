/*
 * Keeps one bit of value per item, so boxes toggle independently: item 3 flips 0x08; items outside
 * 0 to 31 are never marked or changed.
 */
#include <tvision/tcheckboxes.h>

TCheckBoxes::TCheckBoxes(const TRect &bounds, TSItem *aStrings) noexcept
    : TCluster(bounds, aStrings)
{
}

void TCheckBoxes::draw()
{
    drawBox(" [ ] ", 'X');
}

Boolean TCheckBoxes::mark(int item)
{
    return Boolean(item >= 0 && item < 32 && (value & (uint32_t(1) << item)) != 0);
}

void TCheckBoxes::press(int item)
{
    if (item >= 0 && item < 32)
        value ^= uint32_t(1) << item;
}
