#pragma once

// The classes the tween tests reach by reflection, in the image "TweenTest.dll".

#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace TweenTests
{
inline constexpr const char* kTweenTestImageName = "TweenTest.dll";

// () -> float over a registered method.
class FloatGetter : public System::MulticastDelegate
{
    NAKRI_CLASS(FloatGetter, System::MulticastDelegate)

public:
    float Invoke() const;
};

// (float) -> void over a registered method.
class FloatSetter : public System::MulticastDelegate
{
    NAKRI_CLASS(FloatSetter, System::MulticastDelegate)

public:
    void Invoke(float value) const;
};

// A tween target: public, read-only, write-only, private and int properties.
class PropertyTarget : public System::Object
{
    NAKRI_CLASS(PropertyTarget, System::Object)

public:
    float alpha = 0.0f;
    float depth = 0.0f;
    float secret = 0.0f;
    int32_t count = 0;

    float get_alpha() { return alpha; }
    void set_alpha(float value) { alpha = value; }
    float get_width() { return 12.5f; }
    void set_depth(float value) { depth = value; }
    float get_secret() { return secret; }
    void set_secret(float value) { secret = value; }
    int32_t get_count() { return count; }
    void set_count(int32_t value) { count = value; }
};

// Inherits the public properties.
class DerivedTarget : public PropertyTarget
{
    NAKRI_CLASS(DerivedTarget, PropertyTarget)
};

void RegisterTweenTestImage(Nakri::ImageBuilder& image);
} // namespace TweenTests
