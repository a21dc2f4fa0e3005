/*
 * Moves, grows and combines rectangles in place, each method returning the rectangle itself so
 * that calls can be chained.
 */
#include <tvision/tpoint.h>

#include <algorithm>

TRect &TRect::move(int aDX, int aDY)
{
    a.x += aDX;
    a.y += aDY;
    b.x += aDX;
    b.y += aDY;
    return *this;
}

TRect &TRect::grow(int aDX, int aDY)
{
    a.x -= aDX;
    a.y -= aDY;
    b.x += aDX;
    b.y += aDY;
    return *this;
}

// Rectangles that lie apart come out with a past b on some axis.
TRect &TRect::intersect(const TRect &r)
{
    a.x = std::max(a.x, r.a.x);
    a.y = std::max(a.y, r.a.y);
    b.x = std::min(b.x, r.b.x);
    b.y = std::min(b.y, r.b.y);
    return *this;
}

TRect &TRect::Union(const TRect &r)
{
    a.x = std::min(a.x, r.a.x);
    a.y = std::min(a.y, r.a.y);
    b.x = std::max(b.x, r.b.x);
    b.y = std::max(b.y, r.b.y);
    return *this;
}
