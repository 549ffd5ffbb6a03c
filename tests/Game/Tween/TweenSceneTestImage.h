#pragma once

// The tween engine's classes and the stand-ins its scene tests animate, in
// the image "TweenScene.dll".

#include "Game/Tween/TweenBase.h"
#include "Game/Tween/TweenProperty.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Object.h"

#include <string>
#include <vector>

namespace Nakri
{
class ImageBuilder;
}

namespace TweenTests
{
inline constexpr const char* kTweenSceneImageName = "TweenScene.dll";

// A material with one colour per shader property name it was given.
class StandInMaterial : public System::Object
{
    NAKRI_CLASS(StandInMaterial, System::Object)

public:
    static StandInMaterial* New();

    CorvaEngine::Color color;
    CorvaEngine::Color tint;
    int32_t writes = 0;
};

// A renderer: its material is the colour properties' target's.
class StandInRenderer : public System::Object
{
    NAKRI_CLASS(StandInRenderer, System::Object)

public:
    StandInMaterial* material = nullptr;
};

// A target of member properties: public float, int, vector and colour
// properties over its fields.
class MemberTarget : public System::Object
{
    NAKRI_CLASS(MemberTarget, System::Object)

public:
    static MemberTarget* New();

    float alpha = 0.0f;
    int32_t count = 0;
    CorvaEngine::Vector3 offset;
    CorvaEngine::Color tint;

    float get_alpha() { return alpha; }
    void set_alpha(float value) { alpha = value; }
    int32_t get_count() { return count; }
    void set_count(int32_t value) { count = value; }
    CorvaEngine::Vector3 get_offset() { return offset; }
    void set_offset(CorvaEngine::Vector3 value) { offset = value; }
    CorvaEngine::Color get_tint() { return tint; }
    void set_tint(CorvaEngine::Color value) { tint = value; }

    // How the accessors of "faulty" fail: 0 not at all, 1 with a managed
    // ArgumentException, 2 with a C++ std::runtime_error.
    int32_t faultKind = 0;
    float get_faulty();
    void set_faulty(float value);
};

// A property of any target that records each tick's time and each
// preparation in Ticks().
class TickRecorder : public TweenEngine::TweenProperty
{
    NAKRI_CLASS(TickRecorder, TweenEngine::TweenProperty)

public:
    static TickRecorder* New();

    void Tick(float t) override;
    void PrepareForUse() override;

    int32_t preparations = 0;
    // This recorder's own ticks.
    int32_t ticks = 0;
    // Appended to the owner's list by the next tick, when set.
    TweenEngine::TweenProperty* addOnTick = nullptr;
    // The next tick sets the owner's list to null, when set.
    bool dropListOnTick = false;
};
std::vector<float>& Ticks();

// A tween class of a script's own: counts what reaches its overrides.
class CountingTween : public TweenEngine::Tween
{
    NAKRI_CLASS(CountingTween, TweenEngine::Tween)

public:
    // Set up as Tween::New sets up a tween of one iteration and a tick
    // recorder.
    static CountingTween* New(System::Object* target, float duration);

    bool Update(float deltaTime) override;
    void OnUpdate() override;
    void Destroy() override;

    int32_t updates = 0;
    int32_t updateEvents = 0;
    // Taken out of the manager's list by Destroy, when set.
    TweenEngine::TweenBase* removeOnDestroy = nullptr;
};

// Callbacks that record "<event>@<totalElapsed>" in Events().
std::vector<std::string>& Events();
TweenEngine::TweenCallback* Recording(const char* event);

// Material calls over the stand-ins: "_Color" and "_Tint" are the names.
const TweenEngine::TweenMaterialCalls& StandInMaterialCalls();

void RegisterTweenSceneImage(Nakri::ImageBuilder& image);
} // namespace TweenTests
