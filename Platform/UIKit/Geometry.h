#pragma once

// The layer's plane geometry: points, sizes, rectangles and affine
// transforms as the views use them (double precision, origin top-left).

namespace uikit
{
// A colour, components 0 to 1.
struct Color
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    static Color Clear() { return Color{}; }
    static Color White() { return Color{1.0f, 1.0f, 1.0f, 1.0f}; }
    bool operator==(const Color& other) const = default;
};

struct Point
{
    double x = 0.0;
    double y = 0.0;
};

struct Size
{
    double width = 0.0;
    double height = 0.0;
};

struct Rect
{
    Point origin;
    Size size;

    double MidX() const { return origin.x + size.width * 0.5; }
    double MidY() const { return origin.y + size.height * 0.5; }
    // Half-open on the far edges, like the platform's.
    bool Contains(Point p) const
    {
        return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.width && p.y < origin.y + size.height;
    }
};

inline bool operator==(Point a, Point b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator==(Size a, Size b)
{
    return a.width == b.width && a.height == b.height;
}
inline bool operator==(const Rect& a, const Rect& b)
{
    return a.origin == b.origin && a.size == b.size;
}

// x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform
{
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double tx = 0.0;
    double ty = 0.0;

    static AffineTransform Rotation(double radians);
    bool IsIdentity() const { return a == 1.0 && b == 0.0 && c == 0.0 && d == 1.0 && tx == 0.0 && ty == 0.0; }
    Point Apply(Point p) const { return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The bounding box of the transformed rectangle.
    Rect Apply(const Rect& r) const;
    // This transform followed by next.
    AffineTransform Concat(const AffineTransform& next) const;
    // The identity for a transform that cannot be inverted.
    AffineTransform Inverted() const;
};

inline bool operator==(const AffineTransform& p, const AffineTransform& q)
{
    return p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d && p.tx == q.tx && p.ty == q.ty;
}
} // namespace uikit
