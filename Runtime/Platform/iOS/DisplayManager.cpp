/*
 * Keeps the list of connected screens, prepares a screen for rendering when its entry is first
 * asked for, and tells the scripts when the list is updated. CorvaUpdateDisplayList merges the
 * shell's current screens into s_Displays, marks the entries unprepared and passes the handles on;
 * CorvaGetDisplayEntry then prepares on demand. Screens keep their index while connected, since a
 * removed one leaves an empty slot that a later one may fill.
 */
#include "Runtime/Platform/iOS/DisplayManager.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Platform/iOS/ApplicationNotices.h"
#include "Runtime/Platform/iOS/CorvaEngineSeams.h"

#include <cstddef>
#include <cstring>

static_assert(offsetof(CorvaDisplayEntry, renderingWidth) == 24);
static_assert(offsetof(CorvaDisplayEntry, renderingHeight) == 28);

namespace
{
PresentationHook s_PresentationHook = nullptr;

struct DisplayList
{
    CorvaDisplayEntry entries[kMaxDisplayEntries];
    bool prepared[kMaxDisplayEntries];
    // One past the last slot ever used; it never goes down, and slots below it can be empty, with
    // a null screen.
    int32_t count;
};
DisplayList s_Displays = {};

bool Contains(void* const* screens, int32_t count, void* screen)
{
    for (int32_t i = 0; i < count; ++i)
        if (screens[i] == screen)
            return true;
    return false;
}

// A null screen would match an empty slot, so callers rule null out first.
int32_t FindEntry(void* screen)
{
    for (int32_t i = 0; i < s_Displays.count; ++i)
        if (s_Displays.entries[i].screen == screen)
            return i;
    return -1;
}

void AddScreen(void* screen)
{
    for (int32_t i = 0; i < s_Displays.count; ++i)
    {
        if (s_Displays.entries[i].screen == nullptr)
        {
            s_Displays.entries[i].screen = screen;
            return;
        }
    }
    if (s_Displays.count < kMaxDisplayEntries)
        s_Displays.entries[s_Displays.count++].screen = screen;
}

// Display.RecreateDisplayList with the entries' handles, once the scripts'
// classes are known; without scripts there is nobody to tell.
void PassDisplayListToScripts()
{
    const CoreScriptingClasses* classes = CoreScriptingClassCache::GetIfBuilt();
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    const Nakri::MethodInfo* method = classes != nullptr ? classes->Method(kCoreDisplayRecreateDisplayList) : nullptr;
    if (method == nullptr || common == nullptr || common->intPtr == nullptr)
        return;
    System::Array* handles = NewScriptingArray(common->intPtr, sizeof(intptr_t), s_Displays.count);
    if (handles == nullptr)
        return;
    // Empty slots go out as zero handles, which keeps the array's index equal to the entry's
    // index.
    for (int32_t i = 0; i < s_Displays.count; ++i)
        *static_cast<intptr_t*>(ScriptingArrayElementPtr(handles, i, sizeof(intptr_t))) =
            reinterpret_cast<intptr_t>(s_Displays.entries[i].screen);
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddArray(handles);
    invocation.Invoke(nullptr);
}
} // namespace

bool IsDisplayActive(int32_t display)
{
    return display == 0;
}

void SetPresentationHook(PresentationHook hook)
{
    s_PresentationHook = hook;
}

void CallPresentationHook(int32_t presenting)
{
    if (s_PresentationHook != nullptr)
        s_PresentationHook(presenting);
}

void CorvaUpdateDisplayList(void* const* screens, int32_t count)
{
    if (screens == nullptr || count < 0)
        count = 0;
    NotifyDisplayListChanged();
    // Departed screens are cleared before new ones are added, so their slots can be reused: A, B
    // followed by A, C puts C in slot 1. A, B followed by A alone leaves slot 1 empty and the
    // count at 2.
    for (int32_t i = 0; i < s_Displays.count; ++i)
        if (!Contains(screens, count, s_Displays.entries[i].screen))
            std::memset(&s_Displays.entries[i], 0, sizeof(CorvaDisplayEntry));
    // FindEntry also sees screens added earlier in this loop, so a screen listed twice gets one
    // entry.
    for (int32_t i = 0; i < count; ++i)
        if (screens[i] != nullptr && FindEntry(screens[i]) < 0)
            AddScreen(screens[i]);
    std::memset(s_Displays.prepared, 0, sizeof(s_Displays.prepared));
    PassDisplayListToScripts();
}

void CorvaInvalidateDisplay(void* screen)
{
    const int32_t index = screen != nullptr ? FindEntry(screen) : -1;
    if (index >= 0)
        s_Displays.prepared[index] = false;
}

CorvaDisplayEntry* CorvaGetDisplayEntry(int32_t index)
{
    if (index < 0 || index >= s_Displays.count)
        return nullptr;
    CorvaDisplayEntry& entry = s_Displays.entries[index];
    if (entry.screen == nullptr)
        return nullptr;
    if (!s_Displays.prepared[index])
    {
        // Marked before the call, so the sizes are asked for once until CorvaUpdateDisplayList or
        // CorvaInvalidateDisplay clears the mark.
        s_Displays.prepared[index] = true;
        AskEngineSeam(&CorvaEngineSeams::prepareScreenForRendering, false, entry.screen, &entry.renderingWidth,
                      &entry.renderingHeight);
    }
    return &entry;
}

// Counts empty slots too, so a caller walking the indexes must expect null from
// CorvaGetDisplayEntry.
int32_t CorvaGetDisplayEntryCount()
{
    return s_Displays.count;
}

bool CorvaShouldRenderDisplay(int32_t displayIndex)
{
    return displayIndex == 0;
}
