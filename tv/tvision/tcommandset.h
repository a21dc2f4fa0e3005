/*
 * Membership lives in a fixed bit array, and the compound operators forward to the enable and
 * disable methods, then return the set so calls chain.
 */
#pragma once
// TCommandSet: which of the commands 0..255 are enabled (any command above 255 always is).

#include <tvision/ttypes.h>

class TCommandSet
{
public:
    TCommandSet();
    bool has(int cmd) const;
    void disableCmd(int cmd);
    void enableCmd(int cmd);
    void disableCmd(const TCommandSet &tc);
    void enableCmd(const TCommandSet &tc);
    bool isEmpty() const;
    TCommandSet &operator+=(int cmd)
    {
        enableCmd(cmd);
        return *this;
    }
    TCommandSet &operator-=(int cmd)
    {
        disableCmd(cmd);
        return *this;
    }
    TCommandSet &operator+=(const TCommandSet &tc)
    {
        enableCmd(tc);
        return *this;
    }
    TCommandSet &operator-=(const TCommandSet &tc)
    {
        disableCmd(tc);
        return *this;
    }
    friend bool operator==(const TCommandSet &a, const TCommandSet &b);
    // Derived from ==, so the two cannot disagree.
    friend bool operator!=(const TCommandSet &a, const TCommandSet &b) { return !(a == b); }

private:
    // 32 bytes of 8 bits give 256 places, one for each command 0..255.
    uchar cmds[32];
};
