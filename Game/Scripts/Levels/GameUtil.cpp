/*
 * Builds tweens, fades, colour conversions and transform edits for the game's scripts, and
 * implements small components that fade or pulse what is on screen. A tween helper makes a config,
 * adds the property to animate and hands it to TweenManager through Run. Fades first gather
 * targets from a game object by the component kinds in s_AlphaKinds, then reach their alpha
 * through the IAlphaTarget interface, so sprites and text meshes are treated alike. FadeGroup,
 * PressHighlight and AlphaPulse look up their targets once, in Start or Awake, and the later calls
 * work on what was found then. Register publishes the classes to the managed runtime under names
 * given as strings.
 */
#include "Game/Scripts/Levels/GameUtil.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/InterfaceCall.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::Transform;
using CorvaEngine::Vector3;
using TweenEngine::Tween;
using TweenEngine::TweenCallback;
using TweenEngine::TweenConfig;
using TweenEngine::TweenManager;

// These are constant-initialised, so they are ready before any dynamic initialiser runs and the
// interface methods and kind table below can point at them.
constinit Nakri::ClassInfo IAlphaTarget::s_Class{Nakri::DescribeInterface("", "IAlphaTarget")};
constinit Nakri::ClassInfo GameUtil::s_Class{Nakri::DescribeClass<GameUtil>("", "GameUtil")};
constinit Nakri::ClassInfo ComponentBase::s_Class{Nakri::DescribeClass<ComponentBase>("", "ComponentBase")};
constinit Nakri::ClassInfo FadeGroup::s_Class{Nakri::DescribeClass<FadeGroup>("", "FadeGroup")};
constinit Nakri::ClassInfo PressHighlight::s_Class{Nakri::DescribeClass<PressHighlight>("", "PressHighlight")};
constinit Nakri::ClassInfo Oscillator::s_Class{Nakri::DescribeClass<Oscillator>("", "Oscillator")};
constinit Nakri::ClassInfo AlphaPulse::s_Class{Nakri::DescribeClass<AlphaPulse>("", "AlphaPulse")};

namespace
{
// The names and signatures here are the ones that Register declares as abstract methods of
// IAlphaTarget; change both places together.
constinit InterfaceMethod<float()> s_GetAlpha(&IAlphaTarget::s_Class, "get_Alpha");
constinit InterfaceMethod<void(float)> s_SetAlpha(&IAlphaTarget::s_Class, "set_Alpha");

// The order matters: FindAlphaTarget returns a sprite before a text mesh, and CollectAlphaTargets
// lists sprites first. A kind added here has to implement IAlphaTarget, since the collected
// objects go straight to SetAlphaOf.
constinit const Nakri::ClassInfo* const s_AlphaKinds[2] = {&PixToolkit::PixBaseSprite::s_Class,
                                                           &PixToolkit::PixTextMesh::s_Class};

System::String* Text(const char* utf8)
{
    return System::String::New(utf8);
}

TweenConfig* NewConfig(TweenEngine::EaseType ease)
{
    return TweenConfig::New()->SetEaseType(ease);
}

// The completion callback is optional, and has to be on the config before To receives it and
// starts the tween.
Tween* Run(System::Object* target, TweenConfig* config, TweenCallback* onDone, float duration)
{
    if (onDone != nullptr)
        config->OnComplete(onDone);
    return TweenManager::To(target, duration, config);
}

// Gives 0 to 15 for a digit of either case and -1 for anything else, so signs and a "0x" prefix
// are refused by the caller.
int32_t HexDigit(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

// The byte of the two units at index, as a hexadecimal number that may have
// white space before and after its digits.
uint8_t HexByteAt(System::String* text, int32_t index)
{
    if (text == nullptr)
        Nakri::RaiseArgumentNullException("text");
    // The pair has to lie wholly inside the text: index 4 needs a length of at least 6. Longer
    // texts pass, and the units after the last pair read are ignored.
    if (index + 2 > text->GetLength())
        Nakri::RaiseArgumentOutOfRangeException("length", "Index and length must refer to a location within the "
                                                          "string.");
    const char16_t* units = text->GetChars() + index;
    // first and last close in on the digits as a half-open range. " F" leaves one digit and gives
    // 15; two white spaces leave none and raise the format exception.
    int32_t first = 0;
    int32_t last = 2;
    while (first < last && Nakri::StringMembers::IsWhiteSpace(units[first]))
        ++first;
    while (last > first && Nakri::StringMembers::IsWhiteSpace(units[last - 1]))
        --last;
    if (first == last)
        Nakri::RaiseFormatException("Input string was not in a correct format.");
    int32_t value = 0;
    for (int32_t i = first; i < last; ++i)
    {
        const int32_t digit = HexDigit(units[i]);
        if (digit < 0)
            Nakri::RaiseFormatException("Input string was not in a correct format.");
        // "7F" gives 7, then 7 * 16 + 15 = 127. With two digits at most, the value stays within
        // 255 and fits the returned byte.
        value = value * 16 + digit;
    }
    return uint8_t(value);
}

// Position is read and written as a whole vector, so one coordinate is changed in a copy and the
// copy is written back. The other two keep the values just read, in the same space, world or
// local.
template <class Setter> void SetCoordinate(Transform* transform, bool local, Setter set)
{
    if (transform == nullptr)
        Nakri::RaiseNullReferenceException();
    Vector3 position = local ? transform->get_localPosition() : transform->get_position();
    set(position);
    if (local)
        transform->set_localPosition(position);
    else
        transform->set_position(position);
}
} // namespace

float IAlphaTarget::AlphaOf(System::Object* target)
{
    return s_GetAlpha(target);
}

void IAlphaTarget::SetAlphaOf(System::Object* target, float alpha)
{
    s_SetAlpha(target, alpha);
}

float GameUtil::AngleTo(CorvaEngine::Vector2 from, CorvaEngine::Vector2 to)
{
    // The angle is in radians, from -pi to pi, counted from the positive x axis: from (0, 0) to
    // (0, 1) gives pi / 2. Swapping the points turns the direction round.
    return std::atan2(to.y - from.y, to.x - from.x);
}

Color GameUtil::InvertColour(Color colour)
{
    // The comparison is exact, so a colour that is only nearly grey is inverted. Alpha is kept in
    // both cases: (1, 0, 0.25, 0.5) becomes (0, 1, 0.75, 0.5).
    if (colour.r == colour.g && colour.g == colour.b)
        return colour;
    return Color(1.0f - colour.r, 1.0f - colour.g, 1.0f - colour.b, colour.a);
}

System::String* GameUtil::ColourToHex(CorvaEngine::Color32 colour)
{
    // Six digits and the terminating zero. Each later write starts on the zero left by the one
    // before, which relies on the format giving exactly two characters a byte. Alpha is not
    // written.
    char text[7];
    std::snprintf(text, sizeof(text), GameLiterals::HexByteFormat, colour.r);
    std::snprintf(text + 2, sizeof(text) - 2, GameLiterals::HexByteFormat, colour.g);
    std::snprintf(text + 4, sizeof(text) - 4, GameLiterals::HexByteFormat, colour.b);
    return Text(text);
}

Color GameUtil::ParseColourRGBA(System::String* text)
{
    // The pairs are read in order, so the first bad one decides which exception is raised. A
    // six-digit text fails here at index 6; ParseColourRGB takes it and uses an alpha of 255.
    const uint8_t r = HexByteAt(text, 0);
    const uint8_t g = HexByteAt(text, 2);
    const uint8_t b = HexByteAt(text, 4);
    const uint8_t a = HexByteAt(text, 6);
    return CorvaEngine::Color32(r, g, b, a).ToColor();
}

Color GameUtil::ParseColourRGB(System::String* text)
{
    const uint8_t r = HexByteAt(text, 0);
    const uint8_t g = HexByteAt(text, 2);
    const uint8_t b = HexByteAt(text, 4);
    return CorvaEngine::Color32(r, g, b, 255).ToColor();
}

void GameUtil::SetX(Transform* transform, float v)
{
    SetCoordinate(transform, false, [v](Vector3& p) { p.x = v; });
}
void GameUtil::SetY(Transform* transform, float v)
{
    SetCoordinate(transform, false, [v](Vector3& p) { p.y = v; });
}
void GameUtil::SetZ(Transform* transform, float v)
{
    SetCoordinate(transform, false, [v](Vector3& p) { p.z = v; });
}
void GameUtil::SetLocalX(Transform* transform, float v)
{
    SetCoordinate(transform, true, [v](Vector3& p) { p.x = v; });
}
void GameUtil::SetLocalY(Transform* transform, float v)
{
    SetCoordinate(transform, true, [v](Vector3& p) { p.y = v; });
}
void GameUtil::SetLocalZ(Transform* transform, float v)
{
    SetCoordinate(transform, true, [v](Vector3& p) { p.z = v; });
}

// Takes the largest numeral that still fits, again and again, so the order of the tests matters: 9
// and 4 have to be met before the branches for 5 and 1. 94 gives XC and leaves 4, which adds IV:
// XCIV. 39 gives X three times, then IX: XXXIX.
System::String* GameUtil::ToRoman(int32_t n)
{
    std::string numeral;
    while (n > 0)
    {
        if (n >= 90)
        {
            numeral += "XC";
            n -= 90;
        }
        else if (n >= 50)
        {
            numeral += "L";
            n -= 50;
        }
        else if (n >= 40)
        {
            numeral += "XL";
            n -= 40;
        }
        else if (n >= 10)
        {
            numeral += "X";
            n -= 10;
        }
        else if (n == 9)
        {
            numeral += "IX";
            n = 0;
        }
        else if (n >= 5)
        {
            numeral += "V";
            n -= 5;
        }
        else if (n == 4)
        {
            numeral += "IV";
            n = 0;
        }
        else
        {
            numeral += "I";
            n -= 1;
        }
    }
    return Text(numeral.c_str());
}

// Takes no completion callback and passes null to Run; the move and axis helpers below do take
// one, and null is allowed there.
Tween* GameUtil::TweenScale(Transform* transform, Ease ease, float x, float y, float z, float duration)
{
    return Run(transform, NewConfig(ease)->Vector3Member(Text(GameLiterals::ScaleProperty), Vector3(x, y, z)), nullptr,
               duration);
}

Tween* GameUtil::TweenScaleUniform(Transform* transform, Ease ease, float s, float duration)
{
    return TweenScale(transform, ease, s, s, s, duration);
}

// The target is a world position; MoveLocalTo takes one relative to the parent.
Tween* GameUtil::MoveTo(Transform* transform, Ease ease, TweenCallback* onDone, float x, float y, float z,
                        float duration)
{
    return Run(transform, NewConfig(ease)->Position(Vector3(x, y, z)), onDone, duration);
}

Tween* GameUtil::MoveLocalTo(Transform* transform, Ease ease, TweenCallback* onDone, float x, float y, float z,
                             float duration)
{
    return Run(transform, NewConfig(ease)->LocalPosition(Vector3(x, y, z)), onDone, duration);
}

// TweenX, TweenY and TweenZ name the same property and differ only in the config call that picks
// the component, so a change of AxisProperty moves all three.
Tween* GameUtil::TweenX(Transform* transform, Ease ease, TweenCallback* onDone, float v, float duration)
{
    return Run(transform, NewConfig(ease)->Vector3XMember(Text(GameLiterals::AxisProperty), v), onDone, duration);
}

Tween* GameUtil::TweenY(Transform* transform, Ease ease, TweenCallback* onDone, float v, float duration)
{
    return Run(transform, NewConfig(ease)->Vector3YMember(Text(GameLiterals::AxisProperty), v), onDone, duration);
}

Tween* GameUtil::TweenZ(Transform* transform, Ease ease, TweenCallback* onDone, float v, float duration)
{
    return Run(transform, NewConfig(ease)->Vector3ZMember(Text(GameLiterals::AxisProperty), v), onDone, duration);
}

// Unlike FadeAlpha, this does not kill tweens already running on the target; a caller that may
// overlap fades has to do so itself. It animates AlphaProperty, while TweenOpacity animates
// OpacityProperty.
Tween* GameUtil::TweenAlpha(System::Object* target, Ease ease, float alpha, float duration)
{
    return Run(target, NewConfig(ease)->FloatMember(Text(GameLiterals::AlphaProperty), alpha), nullptr, duration);
}

Tween* GameUtil::TweenOpacity(System::Object* target, Ease ease, float alpha, float duration)
{
    return Run(target, NewConfig(ease)->FloatMember(Text(GameLiterals::OpacityProperty), alpha), nullptr, duration);
}

Tween* GameUtil::TweenColour(System::Object* target, Ease ease, Color colour, float duration)
{
    return Run(target, NewConfig(ease)->ColorMember(Text(GameLiterals::ColourProperty), colour), nullptr, duration);
}

Tween* GameUtil::TweenVector(System::Object* target, Ease ease, float x, float y, float z, float duration)
{
    return Run(target, NewConfig(ease)->Vector3Member(Text(GameLiterals::VectorProperty), Vector3(x, y, z)), nullptr,
               duration);
}

Tween* GameUtil::TweenVectorUniform(System::Object* target, Ease ease, float v, float duration)
{
    return TweenVector(target, ease, v, v, v, duration);
}

void GameUtil::FadeAlpha(CorvaEngine::GameObject* object, Ease ease, bool includeInactive, bool gameTime, float alpha,
                         float duration)
{
    TargetList* targets = CollectAlphaTargets(object, includeInactive);
    for (int32_t i = 0; i < targets->Count(); ++i)
    {
        System::Object* target = (*targets)[i];
        // Killed before the alpha is set or tweened, also for an immediate change; otherwise an
        // older fade would go on and overwrite the new value in the next frames.
        TweenManager::KillAllTweensWithTarget(target);
        if (duration <= 0.0f)
        {
            IAlphaTarget::SetAlphaOf(target, alpha);
            continue;
        }
        // Each target gets a config of its own, so no two tweens share one.
        TweenConfig* config =
            NewConfig(ease)
                ->FloatMember(Text(GameLiterals::AlphaProperty), alpha)
                ->SetUpdateType(gameTime ? TweenEngine::UpdateType::Update : TweenEngine::UpdateType::RealtimeUpdate);
        TweenManager::To(target, duration, config);
    }
}

void GameUtil::FadeOut(CorvaEngine::GameObject* object, Ease ease, bool includeInactive, bool gameTime, float duration)
{
    FadeAlpha(object, ease, includeInactive, gameTime, 0.0f, duration);
}

void GameUtil::FadeIn(CorvaEngine::GameObject* object, Ease ease, bool includeInactive, bool gameTime, float duration)
{
    FadeAlpha(object, ease, includeInactive, gameTime, 1.0f, duration);
}

// Searches once for each kind, so the list is grouped by kind and not by place in the hierarchy.
// The list is new on every call and the caller may keep it, as a snapshot: components added later
// are not in it.
GameUtil::TargetList* GameUtil::CollectAlphaTargets(CorvaEngine::GameObject* object, bool includeInactive)
{
    if (object == nullptr)
        Nakri::RaiseNullReferenceException();
    TargetList* targets = TargetList::New();
    for (const Nakri::ClassInfo* kind : s_AlphaKinds)
    {
        Nakri::Array<CorvaEngine::Component*>* found =
            object->GetComponentsInChildren(kind->GetSystemType(), includeInactive);
        for (int32_t i = 0; i < Nakri::Array<CorvaEngine::Component*>::LengthOf(found); ++i)
            targets->Add(found->GetData()[i]);
    }
    return targets;
}

CorvaEngine::GameObject* GameUtil::NewGameObject(const char* name)
{
    auto* gameObject = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
    // Creation that yields null ends in a raise here, so callers get a constructed object and need
    // no null check.
    if (gameObject == nullptr)
        Nakri::Raise(nullptr);
    gameObject->Construct(System::String::New(name));
    return gameObject;
}

// Goes depth first, each parent before its children. It walks the transforms, so children that
// were inactive are reached as well, and their own active flags are overwritten with true.
void GameUtil::ActivateHierarchy(CorvaEngine::GameObject* object)
{
    if (object == nullptr)
        Nakri::RaiseNullReferenceException();
    object->SetActive(true);
    Transform* transform = object->get_transform();
    for (int32_t i = 0; i < transform->get_childCount(); ++i)
        ActivateHierarchy(transform->GetChild(i)->get_gameObject());
}

Vector3 GameUtil::AnchorOffset(int32_t anchor)
{
    if (anchor < 0 || anchor > 8)
        return Vector3(0.0f, 0.0f, 0.0f);
    // The remainder picks the column and the quotient the row, in steps of a half: anchor 5 gives
    // 2 and 1, so (1, 0.5, 0), and anchor 4 gives the centre (0.5, 0.5, 0). Anchors out of range
    // give the same zero offset as anchor 0.
    return Vector3(float(anchor % 3) * 0.5f, float(anchor / 3) * 0.5f, 0.0f);
}

System::Object* GameUtil::FindAlphaTarget(CorvaEngine::GameObject* object)
{
    if (object == nullptr)
        Nakri::RaiseNullReferenceException();
    // Looks at the object itself, not its children. Liveness is tested instead of a plain null, so
    // a destroyed component is passed over and the next kind is tried.
    for (const Nakri::ClassInfo* kind : s_AlphaKinds)
        if (CorvaEngine::Component* found = object->GetComponent(kind->GetSystemType());
            CorvaEngine::Object::IsAlive(found))
            return found;
    return nullptr;
}

void GameUtil::Register(Nakri::ImageBuilder& image)
{
    image.Class<IAlphaTarget>()
        .TypeAttributes(Nakri::kTypePublic)
        .AbstractMethod<float()>("get_Alpha")
        .AbstractMethod<void(float)>("set_Alpha");
    // Abstract and sealed together is how the managed type system marks a static class.
    image.Class<GameUtil>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&GameUtil::AngleTo>("AngleTo")
        .Method<&GameUtil::InvertColour>("InvertColour")
        .Method<&GameUtil::ColourToHex>("ColourToHex")
        .Method<&GameUtil::ParseColourRGBA>("ParseColourRGBA")
        .Method<&GameUtil::ParseColourRGB>("ParseColourRGB")
        .Method<&GameUtil::ToRoman>("ToRoman")
        .Method<&GameUtil::FadeAlpha>("FadeAlpha")
        .Method<&GameUtil::FadeOut>("FadeOut")
        .Method<&GameUtil::FadeIn>("FadeIn")
        .Method<&GameUtil::ActivateHierarchy>("ActivateHierarchy")
        .Method<&GameUtil::AnchorOffset>("AnchorOffset");
    image.Class<ComponentBase>().TypeAttributes(Nakri::kTypePublic);
    // Blink is published as "Update", the name the engine calls every frame, so an enabled group
    // blinks without anyone calling it.
    image.Class<FadeGroup>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("groups", &FadeGroup::groups)
        .Constructor<&FadeGroup::Construct>()
        .Method<&FadeGroup::Start>("Start")
        .Method<&FadeGroup::SetAlpha>("SetAlpha")
        .Method<&FadeGroup::Show>("Show")
        .Method<&FadeGroup::Blink>("Update")
        .Method<&FadeGroup::Disable>("Disable");
    image.Class<PressHighlight>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("targetObject", &PressHighlight::targetObject)
        .Method<&PressHighlight::Start>("Start")
        .Method<&PressHighlight::Dim>("Dim")
        .Method<&PressHighlight::Restore>("Restore");
    image.Class<Oscillator>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("speed", &Oscillator::speed)
        .Field("phase", &Oscillator::phase)
        .Field("amplitude", &Oscillator::amplitude)
        .Field("offset", &Oscillator::offset)
        .Field("randomPhase", &Oscillator::randomPhase)
        .Method<&Oscillator::get_Value>("get_Value");
    image.Class<AlphaPulse>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("oscillator", &AlphaPulse::oscillator)
        .Method<&AlphaPulse::Awake>("Awake")
        .Method<&AlphaPulse::Update>("Update");
}

Nakri::ScriptCoroutine WaitForRealSeconds(float seconds)
{
    // The end is fixed once, so uneven frames do not add up to a longer wait; the wait can overrun
    // by up to a frame. With zero or negative seconds the loop ends without yielding.
    const float end = CorvaEngine::Time::get_realtimeSinceStartup() + seconds;
    while (CorvaEngine::Time::get_realtimeSinceStartup() < end)
        co_yield nullptr;
}

// ---- FadeGroup

void FadeGroup::Construct()
{
    targets = GameUtil::TargetList::New();
}

void FadeGroup::Start()
{
    if (!targets)
        targets = GameUtil::TargetList::New();
    // Without groups set, the component fades its own object and everything below it. The array is
    // filled in here so that the loop below needs no special case.
    if (Nakri::Array<CorvaEngine::GameObject*>::LengthOf(groups) == 0)
    {
        groups = Nakri::Array<CorvaEngine::GameObject*>::New(1);
        groups->GetData()[0] = get_gameObject();
    }
    for (int32_t i = 0; i < groups->GetLength(); ++i)
    {
        // Inactive children are included, so they already have the right alpha when they are shown
        // later. Groups that overlap list a target twice, which only sets it twice.
        GameUtil::TargetList* found = GameUtil::CollectAlphaTargets(groups->GetData()[i], true);
        targets->AddRange(found);
    }
}

void FadeGroup::SetAlpha(float alpha)
{
    for (int32_t i = 0; i < targets->Count(); ++i)
        IAlphaTarget::SetAlphaOf((*targets)[i], alpha);
}

void FadeGroup::Show()
{
    // While the component is enabled, the next Blink overwrites this; call Disable as well to keep
    // full alpha.
    SetAlpha(1.0f);
}

void FadeGroup::Blink()
{
    // The sine runs from -1 to 1, so the alpha runs from -0.3 + 0.7 = 0.4 to 0.3 + 0.7 = 1.0. At
    // 10 radians a second, one swing takes 2 pi / 10, about 0.63 seconds.
    SetAlpha(std::sin(10.0f * CorvaEngine::Time::get_realtimeSinceStartup()) * 0.3f + 0.7f);
}

void FadeGroup::Disable()
{
    set_enabled(false);
}

// ---- PressHighlight

void PressHighlight::Start()
{
    // The object to dim may be another than the one pressed: the target is sought on targetObject,
    // but the UI item below on this component's own object.
    if (!targetObject)
        targetObject = get_gameObject();
    target = GameUtil::FindAlphaTarget(targetObject.Get());
    if (target == nullptr)
    {
        CorvaEngine::Debug::LogWarning(Text(GameLiterals::NoTargetWarning), this);
        // Leaves before the handlers are added, so without a target presses do nothing.
        return;
    }
    auto* uiItem = Nakri::TryCast<PixToolkit::PixUIItem>(
        get_gameObject()->GetComponent(PixToolkit::PixUIItem::StaticClass()->GetSystemType()));
    item = uiItem;
    // The UI item is optional; without one, Dim and Restore run only when something else calls
    // them.
    if (uiItem != nullptr)
    {
        uiItem->add_OnDown(PixToolkit::PixUIEventHandler::New(this, [](System::Object* self)
                                                              { static_cast<PressHighlight*>(self)->Dim(); }));
        uiItem->add_OnRelease(PixToolkit::PixUIEventHandler::New(this, [](System::Object* self)
                                                                 { static_cast<PressHighlight*>(self)->Restore(); }));
    }
    startAlpha = IAlphaTarget::AlphaOf(target);
}

void PressHighlight::FadeOpacity(float opacity)
{
    // The running tween is dropped first, so a quick press and release does not leave two tweens
    // pulling the same opacity both ways. The field is cleared before the early return, so it does
    // not keep pointing at a destroyed tween.
    if (tween != nullptr)
        tween->Destroy();
    tween = nullptr;
    if (target == nullptr)
        return;
    // Real time keeps the press feedback moving while the game is paused by a time scale of 0.
    TweenConfig* config = NewConfig(TweenEngine::EaseType::ExpoOut)
                              ->FloatMember(Text(GameLiterals::OpacityProperty), opacity)
                              ->SetUpdateType(TweenEngine::UpdateType::RealtimeUpdate);
    tween = TweenManager::To(target, kFadeTime, config);
}

void PressHighlight::Dim()
{
    FadeOpacity(kDimmedOpacity);
}

void PressHighlight::Restore()
{
    FadeOpacity(1.0f);
}

// ---- Oscillator and AlphaPulse

Oscillator* Oscillator::New()
{
    auto* oscillator = static_cast<Oscillator*>(s_Class.New());
    if (oscillator == nullptr)
        Nakri::Raise(nullptr);
    return oscillator;
}

float Oscillator::get_Value()
{
    // The random phase is drawn at the first read and then kept; a new one on each call would make
    // the value jump instead of swing. It replaces whatever phase was set. Oscillators of equal
    // speed thus run out of step.
    if (randomPhase && !phaseChosen)
    {
        phase = CorvaEngine::Random::get_value() * 10000.0f;
        phaseChosen = true;
    }
    // Swings between offset - amplitude and offset + amplitude: the defaults of 0.5 and 0.5 give 0
    // to 1, which suits an alpha. Game time stands still at a time scale of 0, and so does the
    // value.
    return std::sin(CorvaEngine::Time::get_time() * speed + phase) * amplitude + offset;
}

void AlphaPulse::Awake()
{
    // Only the target is found here; the oscillator comes from the registered field and has to be
    // set before the first Update.
    target = GameUtil::FindAlphaTarget(get_gameObject());
}

void AlphaPulse::Update()
{
    // An object with neither a sprite nor a text mesh gets past Awake and raises here, at each
    // Update.
    if (target == nullptr)
        Nakri::RaiseNullReferenceException();
    IAlphaTarget::SetAlphaOf(target, oscillator->get_Value());
}
} // namespace Game
