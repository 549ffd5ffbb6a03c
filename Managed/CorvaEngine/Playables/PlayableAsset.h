#pragma once

// The scriptable asset that makes playables, and the record of one output
// binding it declares.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Playables/Playable.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
class Type;
} // namespace System

namespace CorvaEngine
{
class GameObject;

namespace Playables
{
// A script overrides the factory and, when it knows one, the duration.
class PlayableAsset : public ScriptableObject
{
    NAKRI_CLASS(PlayableAsset, ScriptableObject)

public:
    // The base makes nothing: the null playable.
    virtual Playable CreatePlayable(PlayableGraph graph, GameObject* owner);
    // Unknown: +infinity.
    virtual double get_duration();

    // The engine's entry points, found by name. The playable, or the null
    // playable for a null or destroyed asset, written to result.
    static void Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner,
                                        System::IntPtr result);
    // The duration as a double, written to result.
    static void Internal_GetPlayableAssetDuration(PlayableAsset* asset, System::IntPtr result);

    static void Register(Nakri::ImageBuilder& image);
};

// One output an asset feeds. The source type is a runtime type, so the
// record has no native form: marshalling it is refused.
struct PlayableBinding
{
    static constexpr double kDefaultDuration = __builtin_huge_val();

    System::String* m_StreamName = nullptr;
    System::Type* m_SourceBindingType = nullptr;

    // No bindings.
    static Nakri::Array<PlayableBinding>* get_None();
    static double get_DefaultDuration() { return kDefaultDuration; }

    System::String* get_streamName() const { return m_StreamName; }
    void set_streamName(System::String* value) { m_StreamName = value; }
    System::Type* get_sourceBindingType() const { return m_SourceBindingType; }
    void set_sourceBindingType(System::Type* value) { m_SourceBindingType = value; }

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Playables
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::PlayableBinding);
