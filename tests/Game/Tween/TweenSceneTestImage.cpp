#include "tests/Game/Tween/TweenSceneTestImage.h"

#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenEngineClasses.h"
#include "Game/Tween/TweenManager.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdio>
#include <stdexcept>

namespace TweenTests
{
// Constant initialization, so the descriptions are ready before any dynamic initializer runs.
constinit Nakri::ClassInfo StandInMaterial::s_Class{
    Nakri::DescribeClass<StandInMaterial>("TweenScene", "StandInMaterial")};
constinit Nakri::ClassInfo StandInRenderer::s_Class{
    Nakri::DescribeClass<StandInRenderer>("TweenScene", "StandInRenderer")};

constinit Nakri::ClassInfo TickRecorder::s_Class{Nakri::DescribeClass<TickRecorder>("TweenScene", "TickRecorder")};

TickRecorder* TickRecorder::New()
{
    return static_cast<TickRecorder*>(s_Class.New());
}

// Records the time first, then carries out the one-time edits a test has asked for. Adding comes
// before dropping, because the add goes through the list that the drop sets to null.
void TickRecorder::Tick(float t)
{
    Ticks().push_back(t);
    ++ticks;
    if (addOnTick != nullptr)
    {
        ownerTween->properties->Add(addOnTick);
        // Cleared so that later ticks do not add the same property again.
        addOnTick = nullptr;
    }
    if (dropListOnTick)
    {
        ownerTween->properties = nullptr;
        dropListOnTick = false;
    }
}

void TickRecorder::PrepareForUse()
{
    ++preparations;
}

constinit Nakri::ClassInfo CountingTween::s_Class{Nakri::DescribeClass<CountingTween>("TweenScene", "CountingTween")};

// Fills in by hand the fields that a running tween needs. With one iteration the total duration
// equals the duration, and the recorder goes in last, once the list exists.
CountingTween* CountingTween::New(System::Object* target, float duration)
{
    auto* tween = static_cast<CountingTween*>(s_Class.New());
    tween->properties = System::Collections::Generic::List<TweenEngine::TweenProperty*>::New();
    tween->autoRemoveOnComplete = true;
    tween->target = target;
    tween->duration = duration;
    tween->iterations = 1;
    tween->totalDuration = duration;
    tween->AddTweenProperty(TickRecorder::New());
    return tween;
}

bool CountingTween::Update(float deltaTime)
{
    // Counted before the base call, so an update that raises is counted too.
    ++updates;
    return Tween::Update(deltaTime);
}

void CountingTween::OnUpdate()
{
    ++updateEvents;
    Tween::OnUpdate();
}

void CountingTween::Destroy()
{
    // Lets a test take another tween out of the manager while this one is being destroyed.
    if (removeOnDestroy != nullptr)
        TweenEngine::TweenManager::RemoveTween(removeOnDestroy);
    Tween::Destroy();
}

std::vector<float>& Ticks()
{
    // Made on first use and returned by reference, so a caller can also empty it.
    static std::vector<float> ticks;
    return ticks;
}

std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

namespace
{
// The event's name is the callback's target, a string.
void Record(System::Object* target, TweenEngine::TweenBase* tween)
{
    char elapsed[32];
    std::snprintf(elapsed, sizeof(elapsed), "%g", double(tween->totalElapsed));
    Events().push_back(System::String::ToUtf8(static_cast<System::String*>(target)) + "@" + elapsed);
}
} // namespace

TweenEngine::TweenCallback* Recording(const char* event)
{
    // The string travels as the callback's target. Record casts it back unchecked, so it must be
    // paired with a string.
    return TweenEngine::TweenCallback::New(System::String::New(event), &Record);
}

constinit Nakri::ClassInfo MemberTarget::s_Class{Nakri::DescribeClass<MemberTarget>("TweenScene", "MemberTarget")};

MemberTarget* MemberTarget::New()
{
    return static_cast<MemberTarget*>(s_Class.New());
}

namespace
{
void FailAs(int32_t kind)
{
    // Kind 1 raises a managed exception and kind 2 throws a C++ one. Other values do nothing.
    if (kind == 1)
        Nakri::RaiseArgumentException("managed fault");
    if (kind == 2)
        throw std::runtime_error("native fault");
}
} // namespace

float MemberTarget::get_faulty()
{
    FailAs(faultKind);
    return alpha;
}

void MemberTarget::set_faulty(float value)
{
    // Fails before the write, so alpha keeps its old value.
    FailAs(faultKind);
    alpha = value;
}

StandInMaterial* StandInMaterial::New()
{
    return static_cast<StandInMaterial*>(s_Class.New());
}

namespace
{
System::Object* MaterialOf(System::Object* target)
{
    if (auto* material = Nakri::TryCast<StandInMaterial>(target))
        return material;
    if (auto* renderer = Nakri::TryCast<StandInRenderer>(target))
        return renderer->material;
    // Null tells the colour property that the target has no material, as with a bare transform.
    return nullptr;
}

CorvaEngine::Color* Slot(System::Object* material, System::String* name)
{
    auto* standIn = Nakri::Cast<StandInMaterial>(material);
    const std::string text = System::String::ToUtf8(name);
    // Names other than _Tint share the main colour.
    return text == "_Tint" ? &standIn->tint : &standIn->color;
}

CorvaEngine::Color GetColor(System::Object* material, System::String* name)
{
    return *Slot(material, name);
}

void SetColor(System::Object* material, System::String* name, CorvaEngine::Color color)
{
    *Slot(material, name) = color;
    // Lets a test count writes, not just see the final colour.
    ++Nakri::Cast<StandInMaterial>(material)->writes;
}

constexpr TweenEngine::TweenMaterialCalls kCalls{&MaterialOf, &GetColor, &SetColor};
} // namespace

const TweenEngine::TweenMaterialCalls& StandInMaterialCalls()
{
    return kCalls;
}

void RegisterTweenSceneImage(Nakri::ImageBuilder& image)
{
    TweenEngine::RegisterTweenEngineClasses(image);
    image.Class<StandInMaterial>().TypeAttributes(Nakri::kTypePublic);
    image.Class<StandInRenderer>().TypeAttributes(Nakri::kTypePublic);
    image.Class<TickRecorder>().TypeAttributes(Nakri::kTypePublic);
    image.Class<CountingTween>().TypeAttributes(Nakri::kTypePublic);
    // Accessors are registered by name in get and set pairs, matching the member names that tests
    // pass, such as alpha and offset.
    image.Class<MemberTarget>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&MemberTarget::get_alpha>("get_alpha")
        .Method<&MemberTarget::set_alpha>("set_alpha")
        .Method<&MemberTarget::get_count>("get_count")
        .Method<&MemberTarget::set_count>("set_count")
        .Method<&MemberTarget::get_offset>("get_offset")
        .Method<&MemberTarget::set_offset>("set_offset")
        .Method<&MemberTarget::get_tint>("get_tint")
        .Method<&MemberTarget::set_tint>("set_tint")
        .Method<&MemberTarget::get_faulty>("get_faulty")
        .Method<&MemberTarget::set_faulty>("set_faulty");
}
} // namespace TweenTests
