#pragma once

// Switching level objects: the level's generic toggle, groups of switchable
// objects watched for a wanted state, a switchable renderer and an object
// hidden on request.

#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
class LevelManager;

class LevelToggle : public System::Object
{
    NAKRI_CLASS(LevelToggle, System::Object)

public:
    // Flips a level object: its path mover's and its hazard area's state
    // (both when it has both); otherwise its on/off switch, otherwise
    // nothing. Null does nothing.
    static void ToggleObject(CorvaEngine::GameObject* object);

    static void Register(Nakri::ImageBuilder& image);
};

// Run when a switch group becomes, or stops being, satisfied.
class SwitchGroupChanged : public System::MulticastDelegate
{
    NAKRI_CLASS(SwitchGroupChanged, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target);
    static SwitchGroupChanged* New(System::Object* target, Function function);
    void Invoke() const;
};

// Switchable level objects watched for all of them being in one state.
class SwitchGroup : public System::Object
{
    NAKRI_CLASS(SwitchGroup, System::Object)

public:
    using MemberList = System::Collections::Generic::List<System::Object*>;

    // The members are the switchable components of the named objects
    // (every name must be registered); an object without one is left out
    // with a warning.
    static SwitchGroup* New(LevelManager* levelManager, bool wanted, SwitchGroupChanged* callback,
                            Nakri::Array<System::String*>* names);
    void Construct(LevelManager* levelManager, bool wanted, SwitchGroupChanged* callback,
                   Nakri::Array<System::String*>* names);

    // Satisfied when every member is in the wanted state (never when there
    // are none); the callback runs on each change of that.
    void Refresh();
    // Sets the flag and runs the callback without comparing.
    void SetSatisfied(bool value);

    static void Register(Nakri::ImageBuilder& image);

    // The ISwitchable components.
    MemberList* members = nullptr;
    bool wanted = false;
    bool satisfied = false;
    SwitchGroupChanged* callback = nullptr;
};

// A level object's renderer switched on and off.
class SwitchableRenderer : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(SwitchableRenderer, CorvaEngine::MonoBehaviour)

public:
    bool get_On() const { return on; }
    void SetOn(bool value);

    static void Register(Nakri::ImageBuilder& image);

    // The object whose renderer is switched.
    CorvaEngine::Ref<CorvaEngine::GameObject> target;
    bool on = true;
};

// Deactivates the referenced component's object when asked by name.
class HideTarget : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(HideTarget, CorvaEngine::MonoBehaviour)

public:
    void Hide();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Component> target;
};
} // namespace Game
