/*
 * Flips level objects on and off and runs a callback when a whole group of them enters or leaves a
 * wanted state. Objects take part through a component that implements ISwitchable, found by one
 * lookup that the single toggle and the group share. A group gathers its members once, at
 * construction, and does not poll them: its state moves only when Refresh or SetSatisfied is
 * called after a switch has changed. The Register functions describe the classes to the managed
 * runtime.
 */
#include "Game/Scripts/Levels/LevelSwitches.h"

#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/SoundZone.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
// constinit makes the compiler reject a class record that would need code at startup, so these are
// ready before any dynamic initialiser can use them.
constinit Nakri::ClassInfo LevelToggle::s_Class{Nakri::DescribeClass<LevelToggle>("", "LevelToggle")};
constinit Nakri::ClassInfo SwitchGroupChanged::s_Class{
    Nakri::DescribeClass<SwitchGroupChanged>("", "SwitchGroupChanged")};
constinit Nakri::ClassInfo SwitchGroup::s_Class{Nakri::DescribeClass<SwitchGroup>("", "SwitchGroup")};
constinit Nakri::ClassInfo SwitchableRenderer::s_Class{
    Nakri::DescribeClass<SwitchableRenderer>("", "SwitchableRenderer")};
constinit Nakri::ClassInfo HideTarget::s_Class{Nakri::DescribeClass<HideTarget>("", "HideTarget")};

namespace
{
// Looks the component up by the interface's type and hands it back as a plain object, the form the
// ISwitchable helpers take. A destroyed component counts as none. The object passed in must not be
// null.
System::Object* SwitchableOf(CorvaEngine::GameObject* object)
{
    CorvaEngine::Component* found = object->GetComponent(ISwitchable::StaticClass()->GetSystemType());
    return found != nullptr && CorvaEngine::Object::IsAlive(found) ? found : nullptr;
}
} // namespace

void LevelToggle::ToggleObject(CorvaEngine::GameObject* object)
{
    if (!CorvaEngine::Object::IsAlive(object))
        return;
    PathMover* mover = object->GetComponent<PathMover>();
    HazardArea* hazard = object->GetComponent<HazardArea>();
    // Each part is flipped from its own state, so a running mover with its hazard off ends up
    // stopped with the hazard on.
    if (mover != nullptr)
        mover->SetActive(!mover->active);
    if (hazard != nullptr)
        hazard->set_on(!hazard->get_on());
    // An object handled above never reaches the switch, even if it also carries an ISwitchable
    // component.
    if (mover != nullptr || hazard != nullptr)
        return;
    if (System::Object* switchable = SwitchableOf(object))
        ISwitchable::SetOn(switchable, !ISwitchable::IsOn(switchable));
}

SwitchGroupChanged* SwitchGroupChanged::New(System::Object* target, Function function)
{
    return static_cast<SwitchGroupChanged*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void SwitchGroupChanged::Invoke() const
{
    // New stored the function as void*, so it has to be cast back to the same Function type before
    // it is called.
    CorvaEngine::InvokeEachCall(
        *this, nullptr, [](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

SwitchGroup* SwitchGroup::New(LevelManager* levelManager, bool wantedState, SwitchGroupChanged* changed,
                              Nakri::Array<System::String*>* names)
{
    auto* group = static_cast<SwitchGroup*>(s_Class.New());
    if (group == nullptr)
        Nakri::Raise(nullptr);
    group->Construct(levelManager, wantedState, changed, names);
    return group;
}

void SwitchGroup::Construct(LevelManager* levelManager, bool wantedState, SwitchGroupChanged* changed,
                            Nakri::Array<System::String*>* names)
{
    members = MemberList::New();
    wanted = wantedState;
    // Set before the closing Refresh: a group whose members all start in the wanted state runs the
    // callback during construction, before New has returned the group.
    callback = changed;
    if (levelManager == nullptr || names == nullptr)
        Nakri::RaiseNullReferenceException();
    for (int32_t i = 0; i < names->GetLength(); ++i)
    {
        System::String* name = (*names)[i];
        CorvaEngine::GameObject* object = levelManager->GetObject(name, false);
        // A name listed twice adds its component twice, which leaves the outcome of Refresh
        // unchanged because both the count and the total grow.
        if (System::Object* switchable = SwitchableOf(object))
            members->Add(switchable);
        else
            CorvaEngine::Debug::LogWarning(
                Nakri::StringMembers::Concat(name, System::String::New(GameLiterals::NotSwitchableNotice)));
    }
    Refresh();
}

void SwitchGroup::Refresh()
{
    int32_t count = 0;
    for (int32_t i = 0; i < members->Count(); ++i)
        if (ISwitchable::IsOn((*members)[i]) == wanted)
            ++count;
    // With three members and two in the wanted state, count is 2 and the group is not satisfied;
    // the third makes it 3 of 3. The second test keeps an empty group, 0 of 0, from passing.
    const bool now = count == members->Count() && count > 0;
    if (now == satisfied)
        return;
    // Stored before the call, because the callback gets no state and must read this flag. A
    // Refresh made from inside the callback then finds no change and returns.
    satisfied = now;
    if (callback != nullptr)
        callback->Invoke();
}

void SwitchGroup::SetSatisfied(bool value)
{
    // The forced value lasts until the next Refresh, which compares it with the members and runs
    // the callback again if they disagree.
    satisfied = value;
    if (callback != nullptr)
        callback->Invoke();
}

void SwitchableRenderer::SetOn(bool value)
{
    // get_On reports this stored flag, not the renderer's own state, so a renderer enabled or
    // disabled elsewhere goes unnoticed here.
    on = value;
    target->GetComponent<CorvaEngine::Renderer>()->set_enabled(value);
}

void HideTarget::Hide()
{
    target->get_gameObject()->SetActive(false);
}

void LevelToggle::Register(Nakri::ImageBuilder& image)
{
    // Abstract and sealed together are how .NET metadata marks a static class.
    image.Class<LevelToggle>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&LevelToggle::ToggleObject>("ToggleObject");
}

void SwitchGroup::Register(Nakri::ImageBuilder& image)
{
    image.Class<SwitchGroupChanged>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&SwitchGroupChanged::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<SwitchGroup>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("members", &SwitchGroup::members)
        .Field("wanted", &SwitchGroup::wanted)
        .Field("satisfied", &SwitchGroup::satisfied)
        .Constructor<&SwitchGroup::Construct>()
        .Method<&SwitchGroup::Refresh>("Refresh")
        .Method<&SwitchGroup::SetSatisfied>("SetSatisfied");
}

void SwitchableRenderer::Register(Nakri::ImageBuilder& image)
{
    // SwitchableOf searches by the ISwitchable type, so the interface has to be declared here
    // along with the two virtual methods.
    image.Class<SwitchableRenderer>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<ISwitchable>()
        .Field("target", &SwitchableRenderer::target)
        .Field("on", &SwitchableRenderer::on)
        .Method<&SwitchableRenderer::get_On>("get_On", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&SwitchableRenderer::SetOn>("SetOn", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

void HideTarget::Register(Nakri::ImageBuilder& image)
{
    image.Class<HideTarget>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("target", &HideTarget::target)
        .Method<&HideTarget::Hide>("Hide");
}
} // namespace Game
