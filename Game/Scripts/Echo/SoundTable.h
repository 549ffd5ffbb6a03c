#pragma once

#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
// One named clip of the sound table.
class SoundTableEntry : public System::Object
{
    NAKRI_CLASS(SoundTableEntry, System::Object)

public:
    static SoundTableEntry* New(System::String* name, CorvaEngine::AudioClip* clip);

    System::String* name = nullptr;
    CorvaEngine::Ref<CorvaEngine::AudioClip> clip;
};

// The scene's clips by name, for level objects that name their sounds.
class SoundTable : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(SoundTable, CorvaEngine::MonoBehaviour)

public:
    using EntryList = System::Collections::Generic::List<SoundTableEntry*>;

    static SoundTable* get_Instance() { return s_Instance; }

    void Awake() { s_Instance = this; }
    void OnDestroy();
    // The clip of the first entry of that name; a warning and null when
    // there is none.
    CorvaEngine::AudioClip* GetClip(System::String* name);

    static void Register(Nakri::ImageBuilder& image);

    EntryList* entries = nullptr;

private:
    static SoundTable* s_Instance;
};
} // namespace Game
