/*
 * Animates a holder's float through the tween engine and passes the value to a caller's callback
 * on updates. Start pairs holder and callback in a small update object, which becomes the target
 * of the tween's own update callback; when that fires, the value is read back from the holder, not
 * from the tween. The holder therefore has to be filled with the start value before the tween is
 * created, and it also keeps the running tween.
 */
#include "Game/Scripts/Levels/FloatTween.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenBase.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
constinit Nakri::ClassInfo FloatCallback::s_Class{Nakri::DescribeClass<FloatCallback>("", "FloatCallback")};
constinit Nakri::ClassInfo FloatTweenHolder::s_Class{Nakri::DescribeClass<FloatTweenHolder>("", "FloatTweenHolder")};
constinit Nakri::ClassInfo FloatTween::s_Class{Nakri::DescribeClass<FloatTween>("", "FloatTween")};

namespace
{
// The update callback's target: the holder and the caller's callback.
class FloatTweenUpdate : public System::Object
{
    NAKRI_CLASS(FloatTweenUpdate, System::Object)

public:
    FloatTweenHolder* holder = nullptr;
    FloatCallback* onUpdate = nullptr;

    static void Updated(System::Object* target, TweenEngine::TweenBase*)
    {
        // The cast holds because Start pairs this function with a FloatTweenUpdate as its target.
        auto* update = static_cast<FloatTweenUpdate*>(target);
        update->onUpdate->Invoke(update->holder->value);
    }
};
} // namespace

constinit Nakri::ClassInfo FloatTweenUpdate::s_Class{Nakri::DescribeClass<FloatTweenUpdate>("", "FloatTweenUpdate")};

FloatCallback* FloatCallback::New(System::Object* target, Function function)
{
    // The function's type is erased here and restored by the cast in Invoke, so both casts must
    // keep to the same Function signature.
    return static_cast<FloatCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void FloatCallback::Invoke(float value) const
{
    void* arguments[] = {&value};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, value); });
}

FloatTweenHolder* FloatTweenHolder::New()
{
    auto* holder = static_cast<FloatTweenHolder*>(s_Class.New());
    // A failed allocation raises here, so callers can use the result without a null test.
    if (holder == nullptr)
        Nakri::Raise(nullptr);
    return holder;
}

TweenEngine::Tween* FloatTween::Start(FloatTweenHolder* holder, FloatCallback* onUpdate, TweenEngine::EaseType ease,
                                      float duration, float delay, float start, float end)
{
    if (holder == nullptr)
        Nakri::RaiseNullReferenceException();
    // The config below carries just the end value, so the start value must already be in the
    // holder when the tween begins.
    holder->value = start;
    auto* update = static_cast<FloatTweenUpdate*>(FloatTweenUpdate::s_Class.New());
    if (update == nullptr)
        Nakri::Raise(nullptr);
    update->holder = holder;
    update->onUpdate = onUpdate;
    TweenEngine::TweenConfig* config = TweenEngine::TweenConfig::New();
    // The tweened member is given by name, so the literal has to stay in step with the holder's
    // registered members.
    config->FloatMember(System::String::New(GameLiterals::FloatTweenProperty), end, false)
        ->OnUpdate(TweenEngine::TweenCallback::New(update, &FloatTweenUpdate::Updated))
        ->SetEaseType(ease);
    // A zero or negative delay leaves the config's own default untouched.
    if (delay > 0.0f)
        config->SetDelay(delay);
    holder->tween = TweenEngine::TweenManager::To(holder, duration, config);
    return holder->tween;
}

void FloatTweenHolder::Register(Nakri::ImageBuilder& image)
{
    image.Class<FloatCallback>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&FloatCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<FloatTweenHolder>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("tween", &FloatTweenHolder::tween)
        .Field("value", &FloatTweenHolder::value)
        .Method<&FloatTweenHolder::get_Value>("get_Value")
        .Method<&FloatTweenHolder::set_Value>("set_Value");
    image.Class<FloatTweenUpdate>().TypeAttributes(Nakri::kTypeSealed);
}

void FloatTween::Register(Nakri::ImageBuilder& image)
{
    // Abstract and sealed together mark a static class in managed metadata.
    image.Class<FloatTween>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&FloatTween::Start>("Start");
}
} // namespace Game
