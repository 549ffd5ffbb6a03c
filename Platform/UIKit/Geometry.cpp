/*
 * Builds, combines, inverts and applies affine transforms as plain values: each function returns a
 * new transform or rectangle and leaves its operands unchanged.
 */
#include "Platform/UIKit/Geometry.h"

#include <algorithm>
#include <cmath>

namespace uikit
{
AffineTransform AffineTransform::Rotation(double radians)
{
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    return AffineTransform{cosine, sine, -sine, cosine, 0.0, 0.0};
}

// A turned rectangle is no longer axis-aligned, so all four corners are mapped and their extremes
// kept. A 2 by 1 rectangle at the origin, turned a quarter, spans about x -1 to 0 and y 0 to 2.
Rect AffineTransform::Apply(const Rect& r) const
{
    const Point corners[4] = {Apply(r.origin), Apply(Point{r.origin.x + r.size.width, r.origin.y}),
                              Apply(Point{r.origin.x, r.origin.y + r.size.height}),
                              Apply(Point{r.origin.x + r.size.width, r.origin.y + r.size.height})};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& p : corners)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect{Point{minX, minY}, Size{maxX - minX, maxY - minY}};
}

AffineTransform AffineTransform::Concat(const AffineTransform& n) const
{
    return AffineTransform{a * n.a + b * n.c, a * n.b + b * n.d,          c * n.a + d * n.c,
                           c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

AffineTransform AffineTransform::Inverted() const
{
    const double determinant = a * d - b * c;
    // A tiny determinant still passes and yields very large terms; only exact zero or a non-finite
    // value gives the identity.
    if (determinant == 0.0 || !std::isfinite(determinant))
        return AffineTransform();
    const double ia = d / determinant, ib = -b / determinant, ic = -c / determinant, id = a / determinant;
    // The offset goes through the inverted linear part: scale 2 with tx 10 gives ia 0.5 and tx -5.
    return AffineTransform{ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}
} // namespace uikit
