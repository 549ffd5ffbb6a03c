/*
 * Moves the gamepad focus between menu elements and turns a submit into a click. The direction and
 * submit handlers each hand their NavTarget to Navigate, which picks the first candidate that
 * TryFocus accepts, gives it the focus through the shared FocusManager and then sends the target's
 * message. OnEnable, OnDisable and OnHover tell that manager when the element's own state calls
 * for a change of focus, while OnFocusChanged drives the highlight.
 */
#include "Game/Scripts/Menus/NavElement.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
constinit Nakri::ClassInfo NavTarget::s_Class{Nakri::DescribeClass<NavTarget>("", "NavTarget")};
constinit Nakri::ClassInfo NavElement::s_Class{Nakri::DescribeClass<NavElement>("", "NavElement")};

namespace
{
namespace L = GameLiterals;
using Nakri::StringMembers;
using System::String;

// A null element is never found, so a missing previous focus cannot count as an alternative.
bool Contains(NavTarget::ElementList* list, FocusElement* element)
{
    if (list == nullptr || element == nullptr)
        return false;
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i] == element)
            return true;
    return false;
}

void LogNotice(const char* label, CorvaEngine::Object* object)
{
    // The text is joined only while the debug log is on, so the usual case builds no string.
    if (FocusManager::get_DebugLog())
        FocusManager::Log(StringMembers::Concat(String::New(label), object->get_name()));
}
} // namespace

bool CanSimulateClick(PixToolkit::PixUIItem* item, CorvaEngine::Component* collider)
{
    if (!CorvaEngine::Object::IsAlive(item) || !item->get_enabled())
        return false;
    // A component that is not a Collider fails the cast, and the answer is then false.
    auto* shape = Nakri::TryCast<CorvaEngine::Collider>(collider);
    return CorvaEngine::Object::IsAlive(shape) && shape->get_enabled();
}

// ---- NavTarget

NavTarget* NavTarget::New()
{
    auto* made = static_cast<NavTarget*>(s_Class.New());
    if (made == nullptr)
        Nakri::Raise(nullptr);
    return made;
}

void NavTarget::Register(Nakri::ImageBuilder& image)
{
    static constexpr int32_t kDefaultCapacity = ElementList::kDefaultCapacity;
    // Without the list's class the serializer knows no list of elements and
    // leaves the alternatives out of a scene's data.
    image.Class<ElementList>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class,
                           {Nakri::ClassOf<FocusElement*>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &ElementList::_items, Nakri::kFieldPrivate)
        .Field("_size", &ElementList::_size, Nakri::kFieldPrivate)
        .Field("_version", &ElementList::_version, Nakri::kFieldPrivate);
    image.Class<NavTarget>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("primary", &NavTarget::primary)
        .Field("alternatives", &NavTarget::alternatives)
        .Field("message", &NavTarget::message);
}

// ---- NavElement

bool NavElement::TryFocus(FocusElement* element)
{
    // The hierarchy test also turns down an element whose parent is switched off, which its own
    // enabled flag does not show.
    if (!CorvaEngine::Object::IsAlive(element) || !element->get_enabled() ||
        !element->get_gameObject()->get_activeInHierarchy())
        return false;
    FocusManager::SetFocus(element, false);
    return true;
}

// Tries the previously focused element first if it is among the alternatives, then the primary,
// then the alternatives in order. With primary P, alternatives A and B and the focus last on B,
// the move goes back to B; were B disabled, it would go to P, and to A only if P could not take it
// either. When none can, the focus is not moved.
void NavElement::Navigate(NavTarget* target)
{
    // An unset move goes nowhere.
    if (target == nullptr)
        return;
    FocusManager* manager = FocusManager::get_Instance();
    FocusElement* previous = manager->get_Previous();
    const bool backToPrevious = Contains(target->alternatives, previous) && TryFocus(previous);
    if (!backToPrevious && !TryFocus(target->primary.Get()) && target->alternatives != nullptr)
        for (int32_t i = 0; i < target->alternatives->Count(); ++i)
            if (TryFocus((*target->alternatives)[i]))
                break;
    // Sent even when no element took the focus, so a target may hold a message alone.
    if (!StringMembers::IsNullOrEmpty(target->message) && messageTarget)
        messageTarget->SendMessage(target->message, CorvaEngine::SendMessageOptions::ReceiverOptional);
}

// Unlike TryFocus, this does not check that the element is enabled and active.
void NavElement::Focus()
{
    FocusManager::SetFocus(this, true);
}

void NavElement::OnEnable()
{
    if (!uiItem)
        uiItem = GetComponent<PixToolkit::PixUIItem>();
    if (!highlight)
        highlight = GetComponent<AlphaPulse>();
    // Switched off before the focus is asked for below; done later, it would put out a highlight
    // that OnFocusChanged had just turned on.
    if (highlight)
        highlight->set_enabled(false);
    if (focusOnEnable)
    {
        LogNotice(L::FocusOnEnableNotice, this);
        FocusManager::SetFocus(this, false);
    }
}

void NavElement::OnDisable()
{
    // Existing may return null, and then there is no focus to give up. A focus held by another
    // element is left alone.
    FocusManager* manager = FocusManager::Existing();
    if (manager != nullptr && manager->get_Current() == this)
        FocusManager::SetFocus(nullptr, true);
}

void NavElement::OnHover()
{
    if (!focusOnHover)
        return;
    LogNotice(L::FocusOnHoverNotice, this);
    FocusManager::SetFocus(this, false);
}

void NavElement::OnFocusChanged(bool value)
{
    if (highlight)
        highlight->set_enabled(value);
}

void NavElement::OnNavigateUp()
{
    Navigate(up);
}

void NavElement::OnNavigateDown()
{
    Navigate(down);
}

void NavElement::OnNavigateLeft()
{
    Navigate(left);
}

void NavElement::OnNavigateRight()
{
    Navigate(right);
}

// The click comes before the move, and the move does not depend on it: an element without a
// clickable UI item still follows its submit target.
void NavElement::OnSubmit()
{
    if (uiItem && CanSimulateClick(uiItem.Get(), uiItem->GetComponent<CorvaEngine::Collider>()))
        uiItem->SimulateClick();
    Navigate(submit);
}

void NavElement::Register(Nakri::ImageBuilder& image)
{
    // The focus handlers override those of FocusElement, so they are registered as virtual;
    // OnEnable, OnDisable and OnHover are registered private although C++ has them public.
    constexpr uint32_t kOverride = Nakri::kMethodPublic | Nakri::kMethodVirtual;
    image.Class<NavElement>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("focusOnEnable", &NavElement::focusOnEnable)
        .Field("focusOnHover", &NavElement::focusOnHover)
        .Field("highlight", &NavElement::highlight)
        .Field("messageTarget", &NavElement::messageTarget)
        .Field("up", &NavElement::up)
        .Field("down", &NavElement::down)
        .Field("left", &NavElement::left)
        .Field("right", &NavElement::right)
        .Field("submit", &NavElement::submit)
        .Field("uiItem", &NavElement::uiItem)
        .Method<&NavElement::TryFocus>("TryFocus")
        .Method<&NavElement::Navigate>("Navigate")
        .Method<&NavElement::Focus>("Focus")
        .Method<&NavElement::OnEnable>("OnEnable", Nakri::kMethodPrivate)
        .Method<&NavElement::OnDisable>("OnDisable", Nakri::kMethodPrivate)
        .Method<&NavElement::OnHover>("OnHover", Nakri::kMethodPrivate)
        .Method<&NavElement::OnFocusChanged>("OnFocusChanged", kOverride)
        .Method<&NavElement::OnNavigateUp>("OnNavigateUp", kOverride)
        .Method<&NavElement::OnNavigateDown>("OnNavigateDown", kOverride)
        .Method<&NavElement::OnNavigateLeft>("OnNavigateLeft", kOverride)
        .Method<&NavElement::OnNavigateRight>("OnNavigateRight", kOverride)
        .Method<&NavElement::OnSubmit>("OnSubmit", kOverride);
}
} // namespace Game
