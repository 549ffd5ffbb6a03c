#pragma once

#include <cstdint>

// An integer rectangle: x and y of its first corner, then its size.
struct RectInt
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    constexpr RectInt() = default;
    constexpr RectInt(int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight)
        : x(inX), y(inY), width(inWidth), height(inHeight)
    {
    }

    constexpr bool operator==(const RectInt& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    constexpr bool operator!=(const RectInt& o) const { return !(*this == o); }
};
