/*
 * Declares a float colour and a byte colour as plain value types that scripts and engine code can
 * both use. The op_ functions are the form registered for scripts, and the C++ operators simply
 * call them, so both sides get the same results. Color32 converts to and from Color but has no
 * arithmetic of its own.
 */
#pragma once

#include "Managed/CorvaEngine/Vector4.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// A colour of four floats, nominally 0 to 1.
struct Color
{
    // Member order is part of the layout: the constructors, ToVector4 and the native side of a
    // copied value all take the channels as r, g, b, a.
    float r;
    float g;
    float b;
    float a;

    // Defaulted to keep the type trivial. A plain local declaration leaves the channels
    // uninitialised, whereas Color() or Color{} sets them to zero.
    Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Without an alpha the colour is opaque.
    constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_), a(1.0f) {}

    static Color op_Subtraction(Color x, Color y);
    static Color op_Multiply(Color color, float factor);
    // As Vector4s: a squared distance below 9.99999944e-11.
    static bool op_Equality(Color x, Color y);
    // As the exact negation, this is true for a colour with a NaN channel compared with itself,
    // although Equals calls that pair equal.
    static bool op_Inequality(Color x, Color y) { return !op_Equality(x, y); }
    friend Color operator-(const Color& x, const Color& y) { return op_Subtraction(x, y); }
    friend Color operator*(const Color& color, float factor) { return op_Multiply(color, factor); }
    friend bool operator==(const Color& x, const Color& y) { return op_Equality(x, y); }

    // t clamped to [0, 1].
    static Color Lerp(Color from, Color to, float t);
    Vector4 ToVector4() const { return Vector4(r, g, b, a); }

    int32_t GetHashCode() const;
    // Only a boxed Color, each channel equal as floats are (NaN equals NaN).
    bool Equals(System::Object* other) const;
    System::String* ToString() const;

    static constexpr Color red() { return Color(1.0f, 0.0f, 0.0f, 1.0f); }
    static constexpr Color green() { return Color(0.0f, 1.0f, 0.0f, 1.0f); }
    static constexpr Color blue() { return Color(0.0f, 0.0f, 1.0f, 1.0f); }
    static constexpr Color white() { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
    static constexpr Color black() { return Color(0.0f, 0.0f, 0.0f, 1.0f); }
    // Not pure 1, 1, 0: green is 235/255 and blue is 4/255, so comparing with Color(1, 1, 0) gives
    // false.
    static constexpr Color yellow() { return Color(1.0f, 0.921568632f, 0.0156862754f, 1.0f); }
    static constexpr Color cyan() { return Color(0.0f, 1.0f, 1.0f, 1.0f); }
    static constexpr Color magenta() { return Color(1.0f, 0.0f, 1.0f, 1.0f); }
    static constexpr Color gray() { return Color(0.5f, 0.5f, 0.5f, 1.0f); }
    // Differs from black only in alpha, which is 0 here and 1 there.
    static constexpr Color clear() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }

    static void Register(Nakri::ImageBuilder& image);
};

// A colour of four bytes.
struct Color32
{
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;

    // As with Color, a plain local declaration leaves the bytes unset.
    Color32() = default;
    constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}

    // Each channel clamped to [0, 1], times 255, truncated; NaN gives 0.
    static Color32 FromColor(Color color);
    // Each byte divided by 255.
    Color ToColor() const;
    System::String* ToString() const;

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Color);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Color32);
