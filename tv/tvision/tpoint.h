/*
 * Integer screen geometry: a TPoint is a position or a size, and a TRect spans from corner a up
 * to, but not including, corner b, so its width is b.x - a.x.
 */
#pragma once
// TPoint and TRect.

class TPoint
{
public:
    // Not initialised by a plain declaration, unlike the corners of a TRect; write TPoint p = {0,
    // 0} when zeros matter.
    int x, y;
    TPoint &operator+=(const TPoint &a)
    {
        x += a.x;
        y += a.y;
        return *this;
    }
    TPoint &operator-=(const TPoint &a)
    {
        x -= a.x;
        y -= a.y;
        return *this;
    }
    friend TPoint operator+(TPoint a, const TPoint &b) { return a += b; }
    friend TPoint operator-(TPoint a, const TPoint &b) { return a -= b; }
    friend bool operator==(const TPoint &a, const TPoint &b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const TPoint &a, const TPoint &b) { return !(a == b); }
};

class TRect
{
public:
    TPoint a, b;
    TRect() : a{0, 0}, b{0, 0} {}
    TRect(int ax, int ay, int bx, int by) : a{ax, ay}, b{bx, by} {}
    TRect(TPoint p1, TPoint p2) : a(p1), b(p2) {}
    TRect &move(int aDX, int aDY);
    TRect &grow(int aDX, int aDY);
    TRect &intersect(const TRect &r);
    TRect &Union(const TRect &r);
    // With TRect(0, 0, 80, 25), the point (79, 24) is inside and (80, 24) is not.
    bool contains(const TPoint &p) const
    {
        return p.x >= a.x && p.x < b.x && p.y >= a.y && p.y < b.y;
    }
    // Inverted corners count as empty too.
    bool isEmpty() const { return a.x >= b.x || a.y >= b.y; }
    friend bool operator==(const TRect &r1, const TRect &r2)
    {
        return r1.a == r2.a && r1.b == r2.b;
    }
    friend bool operator!=(const TRect &r1, const TRect &r2) { return !(r1 == r2); }
};
