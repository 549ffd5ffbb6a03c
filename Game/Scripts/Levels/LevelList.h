#pragma once

#include "Game/Scripts/Levels/Level.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace Game
{
// The levels in play order, on the level list prefab of the resources: it
// numbers them, names the unnamed ones in Roman numerals, drops the
// excluded ones and counts the collectibles. Loaded on first use and kept
// for the run.
class LevelList : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LevelList, CorvaEngine::MonoBehaviour)

public:
    using Levels = System::Collections::Generic::List<Level*>;
    static constexpr int32_t kNoMark = 2147483647;

    // The loaded list (from the resources on first use, or after its
    // object was destroyed), initialised.
    static LevelList* get_Instance();
    // Replaces the list the static operations use (null: load it again).
    static void set_Instance(LevelList* value);
    // Numbers, names and filters the levels, once.
    void Init();

    static int32_t get_LevelCount();
    static int32_t get_FirstMarkedIndex();
    static int32_t get_SecondMarkedIndex();
    static int32_t get_CollectibleCount();
    // The level at index of the kept levels, or null out of range.
    static Level* GetLevel(int32_t index);
    // False out of range; otherwise the level's flag.
    static bool IsExcluded(int32_t index);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<Levels> levels;
    // The game controller's first level and mode when the game starts on a
    // level directly.
    int32_t startLevel = 0;
    int32_t firstMarkedIndex = 0;
    int32_t secondMarkedIndex = 0;
    int32_t collectibleCount = 0;
    int32_t startMode = 0;
    bool initialized = false;

private:
    static LevelList* s_Instance;
};
} // namespace Game
