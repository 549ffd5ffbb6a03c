/*
 * A float rectangle stored as a minimum corner and a size, with the far edges and centre derived
 * on demand and the four fields serialised in declaration order.
 */
#pragma once

#include "Runtime/Core/Math/Vector2f.h"

struct Rectf
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight)
        : x(inX), y(inY), width(inWidth), height(inHeight)
    {
    }

    constexpr bool operator==(const Rectf& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    constexpr bool operator!=(const Rectf& o) const { return !(*this == o); }

    // Computed from the size, so moving x shifts this edge too.
    constexpr float GetXMax() const { return x + width; }
    constexpr float GetYMax() const { return y + height; }
    constexpr Vector2f GetPosition() const { return Vector2f(x, y); }
    constexpr Vector2f GetSize() const { return Vector2f(width, height); }
    constexpr Vector2f GetCenter() const { return Vector2f(x + width * 0.5f, y + height * 0.5f); }
    // Inclusive at the minimum edges, exclusive at the maximum ones.
    constexpr bool Contains(const Vector2f& p) const
    {
        // Rectangles that share an edge do not both claim it: (0, 0, 10, 10) holds (0, 5) but not
        // (10, 5). A zero or negative size contains nothing.
        return p.x >= x && p.x < GetXMax() && p.y >= y && p.y < GetYMax();
    }

    static const char* GetTypeString() { return "Rectf"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(width);
        TRANSFER(height);
    }
};
