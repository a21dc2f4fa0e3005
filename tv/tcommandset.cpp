/*
 * Stores commands 0 to 255 as bits in 32 bytes, with set operations working a byte at a time;
 * command 19 is bit 3 (0x08) of byte 2.
 */
#include <tvision/tcommandset.h>

#include <algorithm>
#include <cstring>
#include <iterator>

TCommandSet::TCommandSet() : cmds{} {}

bool TCommandSet::has(int cmd) const
{
    // Commands above 255 have no bit and always count as present, so disabling them has no effect.
    if (cmd > 255)
        return true;
    if (cmd < 0)
        return false;
    return (cmds[cmd >> 3] & (1 << (cmd & 7))) != 0;
}

void TCommandSet::disableCmd(int cmd)
{
    if (cmd >= 0 && cmd <= 255)
        cmds[cmd >> 3] &= uchar(~(1 << (cmd & 7)));
}

void TCommandSet::enableCmd(int cmd)
{
    if (cmd >= 0 && cmd <= 255)
        cmds[cmd >> 3] |= uchar(1 << (cmd & 7));
}

void TCommandSet::disableCmd(const TCommandSet &tc)
{
    for (int i = 0; i < 32; ++i)
        cmds[i] &= uchar(~tc.cmds[i]);
}

void TCommandSet::enableCmd(const TCommandSet &tc)
{
    for (int i = 0; i < 32; ++i)
        cmds[i] |= tc.cmds[i];
}

bool TCommandSet::isEmpty() const
{
    return std::all_of(std::begin(cmds), std::end(cmds), [](uchar c) { return c == 0; });
}

bool operator==(const TCommandSet &a, const TCommandSet &b)
{
    return std::memcmp(a.cmds, b.cmds, sizeof a.cmds) == 0;
}
