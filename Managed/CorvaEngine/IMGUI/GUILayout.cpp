/*
 * Places GUI controls without explicit rectangles by running the same GUI code over several
 * events. On the layout event GetRect and BeginLayoutArea record entries and groups, and Layout or
 * LayoutFullScreen then computes their rectangles. On later events the same calls, in the same
 * order, fetch those rectangles one after another. The groups are kept per instance or window ID,
 * and Begin or BeginWindow must select them before any control asks for space. The GUILayout
 * methods join the two halves: they get a rectangle and pass it to the matching GUI control.
 */
#include "Managed/CorvaEngine/IMGUI/GUILayout.h"

#include "Managed/CorvaEngine/IMGUI/Event.h"
#include "Managed/CorvaEngine/IMGUI/GUI.h"
#include "Managed/CorvaEngine/IMGUI/GUISkin.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Managed/CorvaEngine/IMGUI/GUIUtility.h"
#include "Managed/CorvaEngine/Screen.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/GenericStack.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

#include <algorithm>
#include <string>

namespace CorvaEngine
{
constinit Nakri::ClassInfo LayoutCache::s_Class{Nakri::DescribeClass<LayoutCache>("CorvaEngine", "LayoutCache")};
constinit Nakri::ClassInfo GUILayoutUtility::s_Class{
    Nakri::DescribeClass<GUILayoutUtility>("CorvaEngine", "GUILayoutUtility")};
constinit Nakri::ClassInfo GUILayout::s_Class{Nakri::DescribeClass<GUILayout>("CorvaEngine", "GUILayout")};

namespace
{
using Caches = System::Collections::Generic::Dictionary<int32_t, LayoutCache*>;
using GroupStack = System::Collections::Generic::Stack<GUILayoutGroup*>;

// Two tables, so that a window and a script instance with the same ID number do not share a
// layout.
Caches* s_StoredLayouts = nullptr;
Caches* s_StoredWindows = nullptr;
// A single working object that borrows the groups of the selected cache. Selecting another ID
// changes its fields, not this pointer.
LayoutCache* s_Current = nullptr;
GUIStyle* s_SpaceStyle = nullptr;
// Returned while no real rectangle is known, on layout and used events.
const Rect kDummyRect(0.0f, 0.0f, 1.0f, 1.0f);

Caches& Stored(bool windows)
{
    // A reference to the pointer, so that the table made on first use is stored in the static
    // variable and not in a local copy.
    Caches*& caches = windows ? s_StoredWindows : s_StoredLayouts;
    if (caches == nullptr)
        caches = Caches::New();
    return *caches;
}

LayoutCache& Current()
{
    if (s_Current == nullptr)
        s_Current = LayoutCache::New();
    return *s_Current;
}

EventType CurrentType()
{
    Event* event = Event::get_current();
    if (event == nullptr)
        Nakri::RaiseNullReferenceException();
    return event->get_type();
}

// The layout group that now receives entries.
void NewTopLevel(LayoutCache& cache, GUILayoutGroup* group)
{
    // The groups go into the cache as well as the working object, because later events load them
    // from the cache. The stack is cleared only through the working object, which works because
    // SelectIDList has already made both share one stack.
    LayoutCache& current = Current();
    cache.topLevel = current.topLevel = group;
    current.layoutGroups->Clear();
    current.layoutGroups->Push(group);
    cache.windows = current.windows = GUILayoutGroup::New();
}

// Copies references, not contents, so pushes and added entries also reach the cache. Setting
// topLevel on the working object does not: an area can replace it there, and the cache still holds
// the root for the next event.
void TakeReferences(const LayoutCache& cache)
{
    LayoutCache& current = Current();
    current.topLevel = cache.topLevel;
    current.layoutGroups = cache.layoutGroups;
    current.windows = cache.windows;
}

// Layout works in points: 1920 pixels at 2 pixels per point are 960.
float ScreenPoints(int32_t pixels)
{
    return float(pixels) / GUIUtility::get_pixelsPerPoint();
}

// Options carry their value as an object and GetRect unboxes it as float, so the size passed in
// must be a float and not an int.
template <class T> System::Object* Boxed(T value)
{
    return Nakri::Box<T>::New(value);
}

// Without a default skin (no built-in resources) a pass may have none.
GUISkin* Skin()
{
    GUISkin* skin = GUI::get_skin();
    if (skin == nullptr)
        Nakri::RaiseNullReferenceException();
    return skin;
}
} // namespace

LayoutCache* LayoutCache::New()
{
    auto* cache = static_cast<LayoutCache*>(s_Class.New());
    if (cache == nullptr)
        Nakri::Raise(nullptr);
    cache->Construct();
    return cache;
}

// The root group lies at the bottom of the stack from the start, so that the stack still has an
// entry when an area has been popped.
void LayoutCache::Construct()
{
    topLevel = GUILayoutGroup::New();
    layoutGroups = GroupStack::New();
    windows = GUILayoutGroup::New();
    layoutGroups->Push(topLevel);
}

// A null stored under the ID counts as missing and is replaced. The cache is returned as well as
// made current, since the callers need it to store a new root group.
LayoutCache* GUILayoutUtility::SelectIDList(int32_t id, bool isWindow)
{
    Caches& caches = Stored(isWindow);
    LayoutCache* cache = nullptr;
    if (!caches.TryGetValue(id, &cache) || cache == nullptr)
    {
        cache = LayoutCache::New();
        caches.Set(id, cache);
    }
    TakeReferences(*cache);
    return cache;
}

void GUILayoutUtility::Begin(int32_t instanceID)
{
    LayoutCache* cache = SelectIDList(instanceID, false);
    // Only the layout event starts a new tree. Other events must keep the old one, because it
    // holds the rectangles they are about to read.
    if (CurrentType() == EventType::Layout)
        NewTopLevel(*cache, GUILayoutGroup::New());
    else
        TakeReferences(*cache);
}

void GUILayoutUtility::BeginWindow(int32_t windowID, GUIStyle* style, GUILayoutOptions* options)
{
    LayoutCache* cache = SelectIDList(windowID, true);
    if (CurrentType() == EventType::Layout)
    {
        GUILayoutGroup* group = GUILayoutGroup::New();
        group->set_style(style);
        // Marks the root as a window's, which sends Layout down its second branch, where the size
        // comes from the group and not from the screen.
        group->windowID = windowID;
        if (options != nullptr)
            group->ApplyOptions(options);
        NewTopLevel(*cache, group);
    }
    else
    {
        TakeReferences(*cache);
    }
}

void GUILayoutUtility::Layout()
{
    LayoutCache& current = Current();
    GUILayoutGroup* top = current.topLevel;
    // -1 means the root belongs to no window, so the screen limits it. With a screen 960 points
    // wide and a maxWidth of 300, it gets 300.
    if (top->windowID == -1)
    {
        // The widths must be final before the heights are calculated, since the height of wrapped
        // text depends on its width. Likewise maxWidth is read only after CalcWidth.
        top->CalcWidth();
        top->SetHorizontal(0.0f, std::min(ScreenPoints(Screen::get_width()), top->maxWidth));
        top->CalcHeight();
        top->SetVertical(0.0f, std::min(ScreenPoints(Screen::get_height()), top->maxHeight));
    }
    else
    {
        LayoutSingleGroup(top);
    }
    LayoutFreeGroup(current.windows);
}

// Differs from Layout in that the root gets the full screen, whatever its own maximum is, and a
// window ID makes no difference.
void GUILayoutUtility::LayoutFullScreen()
{
    LayoutCache& current = Current();
    GUILayoutGroup* top = current.topLevel;
    top->CalcWidth();
    top->SetHorizontal(0.0f, ScreenPoints(Screen::get_width()));
    top->CalcHeight();
    top->SetVertical(0.0f, ScreenPoints(Screen::get_height()));
    LayoutFreeGroup(current.windows);
}

// The cast expects nothing but groups here, which holds because BeginLayoutArea adds only groups
// to the list. The cursor goes back to the start so that the next event finds the first area
// first.
void GUILayoutUtility::LayoutFreeGroup(GUILayoutGroup* group)
{
    for (int32_t i = 0; i < group->entries->Count(); ++i)
        LayoutSingleGroup(Nakri::Cast<GUILayoutGroup>((*group->entries)[i]));
    group->ResetCursor();
}

void GUILayoutUtility::LayoutSingleGroup(GUILayoutGroup* group)
{
    // The limits are saved before CalcWidth, which may replace them with those of the contents. An
    // area fixed at 200 whose contents want 350 stays at 200. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow: a minimum of 100 with a
    // maximum of 0 gives 100.
    const float minWidth = group->minWidth;
    const float maxWidth = group->maxWidth;
    group->CalcWidth();
    group->SetHorizontal(group->rect.x, std::clamp(group->maxWidth, minWidth, std::max(minWidth, maxWidth)));
    const float minHeight = group->minHeight;
    const float maxHeight = group->maxHeight;
    group->CalcHeight();
    group->SetVertical(group->rect.y, std::clamp(group->maxHeight, minHeight, std::max(minHeight, maxHeight)));
}

GUILayoutGroup* GUILayoutUtility::CreateGroupOfType(System::Type* type)
{
    const Nakri::ClassInfo* klass = Nakri::GetClassFromSystemType(type);
    // The cast at the end relies on this test. BeginArea passes GUILayoutGroup itself, so the test
    // has to accept the base class too.
    if (klass == nullptr || !klass->IsSubclassOf(GUILayoutGroup::StaticClass()))
        Nakri::RaiseArgumentException("GUILayout: the group type must derive from GUILayoutGroup");
    System::Object* made = klass->New();
    if (made == nullptr)
        Nakri::Raise(nullptr);
    // New only allocates. The constructor runs here, and its exception comes back as a result that
    // has to be raised by hand.
    if (System::Exception* raised = Nakri::RunDefaultConstructor(made))
        Nakri::Raise(raised);
    return static_cast<GUILayoutGroup*>(made);
}

GUILayoutGroup* GUILayoutUtility::BeginLayoutArea(GUIStyle* style, System::Type* groupType)
{
    LayoutCache& current = Current();
    GUILayoutGroup* group = nullptr;
    const EventType type = CurrentType();
    if (type == EventType::Layout || type == EventType::Used)
    {
        group = CreateGroupOfType(groupType);
        group->set_style(style);
        current.windows->Add(group);
    }
    else
    {
        // Areas are matched by order alone. Code that begins more areas than it did on the layout
        // event runs out of groups and gets the exception below.
        group = Nakri::TryCast<GUILayoutGroup>(current.windows->GetNext());
        if (group == nullptr)
        {
            const std::string message = "GUILayout: Mismatched LayoutGroup." + std::to_string(int32_t(type));
            Nakri::RaiseArgumentException(message.c_str());
        }
        group->ResetCursor();
    }
    // The stack remembers the enclosing groups for EndArea, while topLevel is the one that GetRect
    // adds to or reads from.
    current.layoutGroups->Push(group);
    current.topLevel = group;
    return group;
}

Rect GUILayoutUtility::GetRect(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    GUIUtility::CheckOnGUI();
    const EventType type = CurrentType();
    // Once the event is used, nothing is recorded and the cursor does not move.
    if (type == EventType::Used)
        return kDummyRect;
    LayoutCache& current = Current();
    if (type == EventType::Layout)
    {
        if (style->get_isHeightDependantOnWidth())
        {
            // The height of wrapped text is unknown until the width has been set, so this entry
            // keeps the content and is measured later.
            current.topLevel->Add(GUIWordWrapEntry::New(style, content, options));
        }
        else
        {
            Vector2 constraints(0.0f, 0.0f);
            if (options != nullptr)
            {
                // The size limits are needed before measuring, so they are picked out here. Null
                // options are skipped, and of two options of the same type the last one counts.
                for (int32_t i = 0; i < options->GetLength(); ++i)
                {
                    const GUILayoutOption* option = (*options)[i];
                    if (option == nullptr)
                        continue;
                    if (option->type == GUILayoutOption::maxWidth)
                        constraints.x = Nakri::Unbox<float>(option->value);
                    else if (option->type == GUILayoutOption::maxHeight)
                        constraints.y = Nakri::Unbox<float>(option->value);
                }
            }
            const Vector2 size = style->CalcSizeWithConstraints(content, constraints);
            // The measured size serves as both minimum and maximum; the options go along to the
            // entry.
            current.topLevel->Add(GUILayoutEntry::New(size.x, size.x, size.y, size.y, style, options));
        }
        return kDummyRect;
    }
    // Moves the cursor on by one entry, so code must ask for as many rectangles, in the same
    // order, as it did on the layout event.
    return current.topLevel->GetNext()->rect;
}

GUIStyle* GUILayoutUtility::get_spaceStyle()
{
    if (s_SpaceStyle == nullptr)
        s_SpaceStyle = GUIStyle::New();
    // Set on every call, because the style is shared and a caller may have changed it.
    s_SpaceStyle->set_stretchWidth(false);
    return s_SpaceStyle;
}

// Unlike get_spaceStyle, this creates nothing and returns null before the first use.
GUIStyle* GUILayoutUtility::SpaceStyleIfMade()
{
    return s_SpaceStyle;
}

LayoutCache* GUILayoutUtility::get_current()
{
    return &Current();
}

GUILayoutOption* GUILayout::Width(float width)
{
    return GUILayoutOption::New(GUILayoutOption::fixedWidth, Boxed(width));
}

GUILayoutOption* GUILayout::Height(float height)
{
    return GUILayoutOption::New(GUILayoutOption::fixedHeight, Boxed(height));
}

void GUILayout::Label(System::String* text, GUILayoutOptions* options)
{
    DoLabel(GUIContent::Temp(text), Skin()->get_label(), options);
}

void GUILayout::DoLabel(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    // The control is called on the layout event too, then with the dummy rectangle. The same goes
    // for the slider, which therefore requests its control ID on that event as well.
    GUI::Label(GUILayoutUtility::GetRect(content, style, options), content, style);
}

bool GUILayout::Button(System::String* text, GUILayoutOptions* options)
{
    return DoButton(GUIContent::Temp(text), Skin()->get_button(), options);
}

bool GUILayout::DoButton(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    return GUI::Button(GUILayoutUtility::GetRect(content, style, options), content, style);
}

float GUILayout::HorizontalSlider(float value, float leftValue, float rightValue, GUILayoutOptions* options)
{
    GUISkin* skin = Skin();
    return DoHorizontalSlider(value, leftValue, rightValue, skin->get_horizontalSlider(),
                              skin->get_horizontalSliderThumb(), options);
}

float GUILayout::DoHorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb,
                                    GUILayoutOptions* options)
{
    // The sample text is only measured, to give the slider a size; it is never drawn.
    const Rect position =
        GUILayoutUtility::GetRect(GUIContent::Temp(System::String::New(kSliderSampleText)), slider, options);
    return GUI::HorizontalSlider(position, value, leftValue, rightValue, slider, thumb);
}

void GUILayout::BeginArea(Rect screenRect)
{
    // With both shared empty objects, GUI::BeginGroup only clips and leaves the background
    // undrawn.
    BeginArea(screenRect, GUIContent::get_none(), GUIStyle::get_none());
}

void GUILayout::BeginArea(Rect screenRect, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    GUILayoutGroup* group = GUILayoutUtility::BeginLayoutArea(style, GUILayoutGroup::StaticClass()->GetSystemType());
    if (CurrentType() == EventType::Layout)
    {
        group->resetCoords = true;
        // Equal limits fix the size, since LayoutSingleGroup clamps the contents to them.
        group->minWidth = group->maxWidth = screenRect.width;
        group->minHeight = group->maxHeight = screenRect.height;
        // The old right and bottom edges are read before the rectangle is replaced. What counts at
        // this point is the new origin, which LayoutSingleGroup passes on together with the final
        // size.
        const float xMax = group->rect.x + group->rect.width;
        const float yMax = group->rect.y + group->rect.height;
        group->rect = Rect(screenRect.x, screenRect.y, xMax - screenRect.x, yMax - screenRect.y);
    }
    GUI::BeginGroup(group->rect, content, style);
}

void GUILayout::EndArea()
{
    GUIUtility::CheckOnGUI();
    if (CurrentType() == EventType::Used)
        return;
    LayoutCache& current = Current();
    // Uncovers the enclosing group, which receives the following entries. With the root, area A
    // and area B on the stack, ending B makes A current again.
    current.layoutGroups->Pop();
    current.topLevel = Nakri::Cast<GUILayoutGroup>(current.layoutGroups->Peek());
    GUI::EndGroup();
}

void GUILayoutUtility::Register(Nakri::ImageBuilder& image)
{
    // Registers the file's own static pointers as fields of GUILayoutUtility, although they are
    // not members of the C++ class. LayoutCache also gets its constructor, so the runtime can
    // build one with its groups in place.
    image.Class<LayoutCache>()
        .TypeAttributes(Nakri::kTypeSealed)
        .Field("topLevel", &LayoutCache::topLevel)
        .Field("layoutGroups", &LayoutCache::layoutGroups)
        .Field("windows", &LayoutCache::windows)
        .Constructor<&LayoutCache::Construct>();
    image.Class<GUILayoutUtility>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("storedLayouts", &s_StoredLayouts, Nakri::kFieldPrivate)
        .StaticField("storedWindows", &s_StoredWindows, Nakri::kFieldPrivate)
        .StaticField("current", &s_Current, Nakri::kFieldPrivate)
        .StaticField("spaceStyle", &s_SpaceStyle, Nakri::kFieldPrivate)
        .Method<&GUILayoutUtility::SelectIDList>("SelectIDList", Nakri::kMethodPrivate)
        .Method<&GUILayoutUtility::Begin>("Begin", Nakri::kMethodPrivate)
        .Method<&GUILayoutUtility::BeginWindow>("BeginWindow", Nakri::kMethodPrivate)
        .Method<&GUILayoutUtility::Layout>("Layout", Nakri::kMethodPrivate)
        .Method<&GUILayoutUtility::LayoutFullScreen>("LayoutFullScreen", Nakri::kMethodPrivate)
        .Method<&GUILayoutUtility::GetRect>("GetRect");
    image.Class<GUILayout>().TypeAttributes(Nakri::kTypePublic);
}
} // namespace CorvaEngine
