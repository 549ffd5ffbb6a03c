#pragma once

#include "Managed/CorvaEngine/IMGUI/GUISkin.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

// Outside bytes as the stored form of a GUI skin: a serialized file whose
// object 12001 is the skin's script asset and 11000 the skin (the built-in
// resources' identifiers), loaded into a managed skin; then every standard
// style is looked up by name and a repaint's work is done with each (the
// draw plan of a content in every state, its size and height). Whatever the
// bytes, a loaded skin answers every name with a style that has a record.
// Needs the engine with the scripting runtime, the GUI module (present when
// the runtime built its serializer tables), a file system and the
// persistent manager's classes.
namespace guiskinfuzz
{
inline constexpr int64_t kScriptIdentifier = 12001;
inline constexpr int64_t kSkinIdentifier = 11000;

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// referenced: what the styles name (loaded by the draw plans).
inline void RepaintWith(CorvaEngine::GUISkin& skin, std::vector<int32_t>& referenced)
{
    GUIState& state = GetGUIState(0);
    GUIEventData& event = state.GetEvent();
    event.type = 7;
    event.mousePosition = Vector2f(10.0f, 10.0f);
    GUIContent content;
    content.text.~UTF16String();
    new (&content.text) UTF16String("Ab <b>c</b>", kMemUTF16String);
    for (int32_t slot = 0; slot < CorvaEngine::GUISkin::kSlotCount; ++slot)
    {
        CorvaEngine::GUIStyle* style = skin.GetStyle(System::String::New(CorvaEngine::GUISkin::kSlotNames[slot]));
        Check(style != nullptr && style->m_Ptr.value != nullptr);
        const ::GUIStyle& native = *static_cast<const ::GUIStyle*>(style->m_Ptr.value);
        for (const GUIStyleState* state : {&native.normal, &native.hover, &native.active, &native.focused,
                                           &native.onNormal, &native.onHover, &native.onActive, &native.onFocused})
            referenced.push_back(state->background.GetInstanceID());
        referenced.push_back(native.font.GetInstanceID());
        const Rectf rect(2.0f, 2.0f, 60.0f, 24.0f);
        for (int flags = 0; flags < 16; ++flags)
            native.PlanDraw(state, rect, content, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0,
                            (flags & 8) != 0);
        native.CalcSize(state, content, Vector2f(0.0f, 0.0f));
        native.CalcHeight(state, content, 40.0f);
    }
}

// True when a skin loaded and was repainted.
inline bool Exercise(const uint8_t* data, size_t size)
{
    const FuzzInputFile input("mem:/skins/skin.assets", data, size);
    InitPersistentManager();
    PersistentManager& persistent = GetPersistentManager();
    // The script first: a script object's read needs its class.
    persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), kScriptIdentifier));
    Object* object = persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), kSkinIdentifier));
    MonoBehaviour* behaviour =
        object != nullptr && object->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(object) : nullptr;
    System::Object* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    std::vector<int32_t> loaded;
    const bool repainted = instance != nullptr && instance->GetClass() == CorvaEngine::GUISkin::StaticClass();
    if (repainted)
    {
        auto* skin = static_cast<CorvaEngine::GUISkin*>(instance);
        // A managed exception here is a finding too.
        Check(Nakri::RunGuarded([&] { RepaintWith(*skin, loaded); }) == nullptr);
    }
    // What the load made goes.
    for (int64_t local : {kSkinIdentifier, kScriptIdentifier})
        loaded.push_back(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), local));
    for (int32_t id : loaded)
        if (Object* live = id != 0 ? GetObjectTable()->Find(id) : nullptr)
        {
            if (live->Is<GameObject>())
                DestroyObjectChecked(live);
            else if (!live->Is<Corva::Component>() || live->Is<MonoBehaviour>())
                DestroySingleObject(live);
        }
    persistent.CloseStream(input.GetPath(), true);
    CleanupPersistentManager();
    return repainted;
}
} // namespace guiskinfuzz
