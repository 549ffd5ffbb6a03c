/*
 * Collects key, joystick and touch input and answers queries about keys and named axes. Within a
 * frame, input is fed first, with touches turned into mouse buttons, position, delta and GUI
 * events; InputUpdate then computes the axes from that state, and NextFrame drops what belongs to
 * that frame alone. Key names are resolved through a map that exists between the two class hooks.
 * The touch emulation's memory lives in file-level variables, so it outlasts any one manager.
 */
#include "Runtime/Services/Input/InputManager.h"

#include "Classes/Corva/TouchPool.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Utilities/StaticLabelledContainer.h"
#include "Runtime/Platform/iOS/JoystickNames.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Input/GUIEventManager.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <string_view>
#include <vector>

CORVA_IMPLEMENT_OBJECT_CLASS(InputManager, &InputManager::InitializeClass, nullptr, &InputManager::CleanupClass);

namespace
{
// Being transparent, it lets the map be searched with a string_view, without building a
// core::string for each lookup.
struct KeyNameLess
{
    typedef void is_transparent;
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};
typedef std::map<core::string, int32_t, KeyNameLess,
                 stl_allocator<std::pair<const core::string, int32_t>, kMemResource>>
    KeyNameMap;

// Null outside the class hooks; StringToKey then answers 0 for every name.
constinit KeyNameMap* s_KeyNames = nullptr;

struct JoystickName
{
    core::string name;
    bool connected = false;
};
typedef std::vector<JoystickName, stl_allocator<JoystickName, kMemInput>> JoystickNameList;

// Connected joysticks by name; nothing in this build adds to it.
StaticLabelledContainer<JoystickNameList>
    s_JoystickNames("JoystickNames", nullptr, kMemInput, 16,
                    StaticLabelledContainer<JoystickNameList>::kCreateAtRuntimeInitialize);

constinit InputManager::ScreenHeightQuery s_ScreenHeightQuery = nullptr;

// What the touch emulation remembers from one emulation to the next; it
// belongs to the process, not to a manager, and starts at rest.
constinit int32_t s_PreviousActiveTouches = 0;
// Kept through frames without touches, so the first delta of a new touch is measured from where
// the last one ended.
constinit Vector2f s_PreviousMeanPosition;
// Separate from the touch count because it advances only when the events are really queued.
constinit bool s_PreviousGUIButtonDown[2] = {false, false};

// One bit per key code. Bit 0 stays unused, as code 0 means no key.
constexpr int32_t kKeysAndButtons = kKeyCodeCount;

void ClearBits(DynamicBitset& bits)
{
    for (uint64_t i = 0; i < bits.GetBitCount(); ++i)
        bits.Set(i, false);
}

// One row of the default axis tables. A button of 0 means no key. The joystick number is not in
// the row and stays 0, the slot that combines all joysticks.
struct AxisDefaults
{
    const char* name;
    int32_t type;
    int32_t axis;
    int32_t positive;
    int32_t negative;
    int32_t altPositive;
    int32_t altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
};

// Appends without looking for existing names, since several axes may share one.
void AddAxes(dynamic_array<InputAxis>& axes, const AxisDefaults* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const AxisDefaults& row = rows[i];
        // The reference is good only until the next emplace_back, which may move the array.
        InputAxis& axis = axes.emplace_back(row.name);
        axis.SetType(row.type);
        axis.SetAxis(row.axis);
        axis.SetPositiveButton(row.positive);
        axis.SetNegativeButton(row.negative);
        axis.SetAltPositiveButton(row.altPositive);
        axis.SetAltNegativeButton(row.altNegative);
        axis.SetGravity(row.gravity);
        axis.SetDeadZone(row.dead);
        axis.SetSensitivity(row.sensitivity);
        axis.SetSnap(row.snap);
        axis.SetInvert(row.invert);
    }
}

// clang-format off
const AxisDefaults kDefaultAxes[] = {
    {"Horizontal", 0, 0, KeyCodeOf("right"), KeyCodeOf("left"), KeyCodeOf("d"), KeyCodeOf("a"), 3, 0.001f, 3, true, false},
    {"Vertical", 0, 0, KeyCodeOf("up"), KeyCodeOf("down"), KeyCodeOf("w"), KeyCodeOf("s"), 3, 0.001f, 3, true, false},
    {"Fire1", 0, 0, KeyCodeOf("left ctrl"), 0, KeyCodeOf("mouse 0"), 0, 1000, 0.001f, 1000, false, false},
    {"Fire2", 0, 0, KeyCodeOf("left alt"), 0, KeyCodeOf("mouse 1"), 0, 1000, 0.001f, 1000, false, false},
    {"Fire3", 0, 0, KeyCodeOf("left shift"), 0, KeyCodeOf("mouse 2"), 0, 1000, 0.001f, 1000, false, false},
    {"Jump", 0, 0, KeyCodeOf("space"), 0, 0, 0, 1000, 0.001f, 1000, false, false},
    {"Mouse X", 1, 0, 0, 0, 0, 0, 0, 0, 0.1f, false, false},
    {"Mouse Y", 1, 1, 0, 0, 0, 0, 0, 0, 0.1f, false, false},
    {"Mouse ScrollWheel", 1, 2, 0, 0, 0, 0, 0, 0, 0.1f, false, false},
    {"Horizontal", 2, 0, 0, 0, 0, 0, 0, 0.19f, 1, false, false},
    {"Vertical", 2, 1, 0, 0, 0, 0, 0, 0.19f, 1, false, true},
    {"Fire1", 0, 0, KeyCodeOf("joystick button 0"), 0, 0, 0, 1000, 0.001f, 1000, false, false},
    {"Fire2", 0, 0, KeyCodeOf("joystick button 1"), 0, 0, 0, 1000, 0.001f, 1000, false, false},
    {"Fire3", 0, 0, KeyCodeOf("joystick button 2"), 0, 0, 0, 1000, 0.001f, 1000, false, false},
    {"Jump", 0, 0, KeyCodeOf("joystick button 3"), 0, 0, 0, 1000, 0.001f, 1000, false, false},
};

// A table of its own because Transfer adds just these rows to data of version 1. "Submit" takes
// two rows, as a row has room for only two positive buttons.
const AxisDefaults kSubmitCancelAxes[] = {
    {"Submit", 0, 0, KeyCodeOf("return"), 0, KeyCodeOf("joystick button 0"), 0, 1000, 0.001f, 1000, false, false},
    {"Submit", 0, 0, KeyCodeOf("enter"), 0, KeyCodeOf("space"), 0, 1000, 0.001f, 1000, false, false},
    {"Cancel", 0, 0, KeyCodeOf("escape"), 0, KeyCodeOf("joystick button 1"), 0, 1000, 0.001f, 1000, false, false},
};
// clang-format on
} // namespace

InputManager::InputManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Axes(), m_KeysHeld(kMemDefault), m_KeysDown(kMemDefault), m_KeysUp(kMemDefault),
      m_JoystickPositions(), m_QuitRequested(false), m_ShouldQuit(false), m_MouseUsed(false)
{
    m_KeysHeld.Resize(kKeysAndButtons);
    m_KeysDown.Resize(kKeysAndButtons);
    m_KeysUp.Resize(kKeysAndButtons);
    // A manager that never loads any data still answers for the default names.
    AddDefaultAxes();
}

InputManager::~InputManager() {}

void InputManager::Reset()
{
    Super::Reset();
    // Without this the defaults would be added to the axes already there.
    m_Axes.clear();
    AddDefaultAxes();
}

void InputManager::AddDefaultAxes()
{
    AddAxes(m_Axes, kDefaultAxes, sizeof(kDefaultAxes) / sizeof(kDefaultAxes[0]));
    AddSubmitCancelAxes();
}

void InputManager::AddSubmitCancelAxes()
{
    AddAxes(m_Axes, kSubmitCancelAxes, sizeof(kSubmitCancelAxes) / sizeof(kSubmitCancelAxes[0]));
}

void InputManager::InitializeClass()
{
    // A second call keeps the existing map instead of leaking it.
    if (s_KeyNames != nullptr)
        return;
    s_KeyNames = CORVA_NEW(KeyNameMap, kMemResource)();
    // In ascending order, so the empty name ends on the last code without a name.
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
        (*s_KeyNames)[core::string(GetKeyName(code))] = code;
}

void InputManager::CleanupClass()
{
    CORVA_DELETE(s_KeyNames, kMemResource);
    // Lets StringToKey see that the map is gone and InitializeClass build a new one.
    s_KeyNames = nullptr;
}

int32_t InputManager::StringToKey(const char* name)
{
    // The map does hold an entry for the empty name, left by codes without one, so the empty name
    // has to be turned away here.
    if (name == nullptr || *name == '\0' || s_KeyNames == nullptr)
        return 0;
    KeyNameMap::const_iterator found = s_KeyNames->find(std::string_view(name));
    return found != s_KeyNames->end() ? found->second : 0;
}

// Records changes, not repeats: a second press of a held key sets nothing new. A press and release
// within one frame leave both the down and the up bit set and the held bit clear, and GetKey still
// reads true until NextFrame.
void InputManager::SetKeyState(int32_t key, bool down)
{
    if (!IsKeyCode(key))
        return;
    // Has to be read before the held bit is overwritten below, as the comparison is what finds the
    // change.
    const bool held = m_KeysHeld.Test(key);
    if (down && !held)
        m_KeysDown.Set(key);
    else if (!down && held)
        m_KeysUp.Set(key);
    m_KeysHeld.Set(key, down);
}

// A value written to slot 0 lasts only until InputUpdate, which rebuilds that slot from the
// others.
void InputManager::SetJoystickPosition(int32_t slot, int32_t axis, float value)
{
    if (slot < 0 || slot >= kJoystickSlotCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_JoystickPositions[slot][axis] = value;
}

float InputManager::GetJoystickPosition(int32_t slot, int32_t axis) const
{
    if (slot < 0 || slot >= kJoystickSlotCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_JoystickPositions[slot][axis];
}

void InputManager::InputUpdate()
{
    // Slot 0 reads whichever joystick is deflected furthest on each axis.
    float* combined = m_JoystickPositions[0];
    for (int32_t axis = 0; axis < kJoystickAxisCount; ++axis)
        combined[axis] = 0.0f;
    // Compares magnitudes but keeps the sign: 0.3 in slot 1 and -0.8 in slot 2 give -0.8. On a tie
    // the lower slot stays.
    for (int32_t slot = 1; slot < kJoystickSlotCount; ++slot)
        for (int32_t axis = 0; axis < kJoystickAxisCount; ++axis)
            if (std::fabs(m_JoystickPositions[slot][axis]) > std::fabs(combined[axis]))
                combined[axis] = m_JoystickPositions[slot][axis];

    const TimeManager* time = GetTimeManager();
    // Without a time manager the step is 0, so key axes stop ramping, while mouse and joystick
    // axes work as usual.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Runs after slot 0 is rebuilt, because axes with joystick number 0 read it.
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// Has to come after everything that reads the frame's presses, releases, mouse delta or typed
// text. Held keys, the mouse position and joystick positions carry over.
void InputManager::NextFrame()
{
    ClearBits(m_KeysDown);
    ClearBits(m_KeysUp);
    m_MouseDelta = Vector4f();
    m_InputString.clear();
}

// Held keys are let go without an up bit, so GetKeyUp does not report them. A key that is still
// physically down counts as a new press when it is next fed as down.
void InputManager::ResetInputState()
{
    for (InputAxis& axis : m_Axes)
        axis.SetValue(0.0f);
    ClearBits(m_KeysHeld);
    ClearBits(m_KeysDown);
    ClearBits(m_KeysUp);
    for (auto& slot : m_JoystickPositions)
        for (float& position : slot)
            position = 0.0f;
    m_MouseDelta = Vector4f();
}

// Picks the strongest of the axes sharing a name: with the key axis at 0 and the joystick axis at
// -0.7, the answer is -0.7. valueOf chooses between the smoothed and the raw value.
template <class Predicate> float InputManager::LargestAxisValue(const char* name, Predicate valueOf) const
{
    if (name == nullptr)
        return 0.0f;
    const std::string_view wanted(name);
    const uint32_t hash = InputAxis::HashName(wanted.data(), wanted.size());
    float best = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        // The hash rejects most axes cheaply; the name is still compared because different names
        // can share a hash.
        if (axis.GetNameHash() != hash || std::string_view(axis.GetName()) != wanted)
            continue;
        const float value = valueOf(axis);
        if (std::fabs(value) > std::fabs(best))
            best = value;
    }
    return best;
}

float InputManager::GetAxis(const char* name) const
{
    return LargestAxisValue(name, [](const InputAxis& axis) { return axis.GetValue(); });
}

// Key axes skip the ramp here: with "right" newly held, "Horizontal" reads 1 at once, where
// GetAxis gives 0.06 after a step of 0.02.
float InputManager::GetAxisRaw(const char* name) const
{
    return LargestAxisValue(name, [](const InputAxis& axis) { return axis.GetValueRaw(); });
}

// A disconnected joystick still takes an entry, so the ones after it keep their positions in the
// list.
void InputManager::GetJoystickNames(dynamic_array<core::string>& names) const
{
    if (const JoystickNameList* list = s_JoystickNames.Get())
        for (const JoystickName& joystick : *list)
            names.push_back(joystick.connected ? joystick.name : core::string());
}

void GetScriptJoystickNames(const InputManager* manager, dynamic_array<core::string>& names)
{
    CorvaGetJoystickNames(names);
    // Appends, so it has to follow the shell's names.
    if (manager != nullptr)
        manager->GetJoystickNames(names);
}

void InputManager::SetScreenHeightQuery(ScreenHeightQuery query)
{
    s_ScreenHeightQuery = query;
}

// Runs before InputUpdate, so that mouse axes and axes bound to mouse buttons see this frame's
// touches. It first counts and sums the touches, then sets buttons, position and delta, and last
// queues the GUI events, which read all of these.
void InputManager::EmulateMouseFromTouches(int32_t displayIndex)
{
    // One pass over the frame's touches: the active count, the sum of the
    // direct ones (indirect touches stay out of the sum and of its count)
    // and the largest tap count among the first active-count records.
    uint32_t recordCount = 0;
    const CorvaTouchRecord* records = CorvaGetTouchSnapshot(&recordCount);
    int32_t activeTouches = 0;
    Vector2f sum;
    int32_t summed = 0;
    for (uint32_t i = 0; i < recordCount; ++i)
    {
        const CorvaTouchRecord& record = records[i];
        activeTouches += IsActiveTouch(record) ? 1 : 0;
        if (record.touchType == 1)
            continue;
        sum.x += record.positionX;
        sum.y += record.positionY;
        ++summed;
    }
    // Starts at 1, so a release with no active touch left still carries a click count of 1. The
    // loop stays inside the records, as each record adds at most one active touch.
    int32_t clickCount = 1;
    for (int32_t i = 0; i < activeTouches; ++i)
        clickCount = std::max(clickCount, records[i].tapCount);

    // Finger i + 1 holds mouse button i.
    for (int32_t i = 0; i < 3; ++i)
    {
        // Going from three touches to one keeps button 0 and releases 1 and 2. Buttons that the
        // last emulation did not hold are left alone, so without touches other sources of mouse
        // buttons are not disturbed.
        if (activeTouches > i)
            SetKeyState(kMouseButtonKeyCode + i, true);
        else if (i < s_PreviousActiveTouches)
            SetKeyState(kMouseButtonKeyCode + i, false);
    }
    s_PreviousActiveTouches = activeTouches;

    // Guards the division, and keeps the last position when no direct touch is present.
    if (summed != 0)
    {
        // Touches at (100, 200) and (300, 400) put the pointer at (200, 300); after a previous
        // mean of (190, 300) the delta is (10, 0).
        const Vector2f mean(sum.x / float(summed), sum.y / float(summed));
        m_MousePosition = mean;
        // The wheel's steps of the frame stay.
        m_MouseDelta =
            Vector4f(mean.x - s_PreviousMeanPosition.x, mean.y - s_PreviousMeanPosition.y, 0.0f, m_MouseDelta.w);
        s_PreviousMeanPosition = mean;
    }

    QueueMouseEvents(displayIndex, activeTouches, clickCount);
}

// Sends at most one move or drag, then the press and release events of buttons 0 and 1. The third
// emulated button sends no GUI events.
void InputManager::QueueMouseEvents(int32_t displayIndex, int32_t activeTouches, int32_t clickCount)
{
    GUIEventManager* queue = GetGUIEventManager();
    // The remembered buttons stay as they were, so a change is still reported once a queue exists.
    if (queue == nullptr)
        return;

    // Asked only for a frame that sends events.
    auto makeEvent = [&](int32_t type, int32_t button)
    {
        const float screenHeight = s_ScreenHeightQuery != nullptr ? s_ScreenHeightQuery() : 0.0f;
        GUIEventData event(displayIndex);
        event.type = type;
        event.button = button;
        // Flips y to point down: at height 1000, a y of 300 becomes 700.
        event.mousePosition = Vector2f(m_MousePosition.x, screenHeight - m_MousePosition.y);
        event.delta = Vector2f(m_MouseDelta.x, m_MouseDelta.y);
        event.pressure = 1.0f;
        event.clickCount = clickCount;
        return event;
    };

    const bool down[2] = {activeTouches > 0, activeTouches > 1};
    const Vector4f& d = m_MouseDelta;
    // The squared length is compared, so the threshold is a length of 0.001. All four components
    // count, so scrolling alone also sends a move event.
    if (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w > 0.000001f)
    {
        int32_t type = kGUIMouseMove;
        int32_t button = 0;
        // A drag needs the button down in this frame and the last, so the frame of the press sends
        // a move before its mouse-down. Button 1 takes precedence when both are held.
        if (down[1] && s_PreviousGUIButtonDown[1])
        {
            type = kGUIMouseDrag;
            button = 1;
        }
        else if (down[0] && s_PreviousGUIButtonDown[0])
            type = kGUIMouseDrag;
        queue->QueueEvent(makeEvent(type, button));
    }

    for (int32_t button = 0; button < 2; ++button)
    {
        // Only a change sends an event; a held button is silent here.
        if (down[button] == s_PreviousGUIButtonDown[button])
            continue;
        queue->QueueEvent(makeEvent(down[button] ? kGUIMouseDown : kGUIMouseUp, button));
        if (!down[button])
        {
            // Moves the pointer off every control, so nothing stays hovered.
            GUIEventData offScreen(displayIndex);
            offScreen.type = kGUIMouseUp;
            offScreen.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
            // Queued after the real release, so that one is handled first, at the true position.
            queue->QueueEvent(offScreen);
        }
        // Updated after the move event was chosen, which needs the previous frame's buttons.
        s_PreviousGUIButtonDown[button] = down[button];
    }
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(InputManager)

InputManager* GetInputManager()
{
    return GetGameManagerOfType<InputManager>(kManagerInputManager);
}
