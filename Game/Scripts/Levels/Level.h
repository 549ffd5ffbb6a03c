#pragma once

#include "Game/Scripts/Levels/GameController.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/TextAsset.h"

#include <cstdint>

namespace Game
{
// The component of a level prefab: its level file, names and the flags the
// level list, the game controller and analytics read. Level scripts derive
// from it and start their sequence in Begin.
class Level : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Level, CorvaEngine::MonoBehaviour)

public:
    // The custom name unless it is empty, else the list's generated name.
    System::String* get_DisplayName();
    void SetDefaultName(System::String* name) { defaultName = name; }
    bool HasCustomName();
    // The file's text (cached), or the text given with SetText when there is
    // no file.
    System::String* get_Text();
    void SetText(System::String* text) { textCache = text; }
    // The text holds the collectible marker.
    bool HasMarker();
    System::String* get_AnalyticsLabel();
    // Called by the level manager after the build; level scripts start here.
    virtual void Begin() {}

    static void Register(Nakri::ImageBuilder& image);

    static constexpr int32_t kReachedTag = 10;

    System::String* customName = nullptr;
    System::String* nameKey = nullptr;
    // The level-select screen counts a level tagged kReachedTag as reached
    // whatever the progress.
    int32_t levelTag = 0;
    CorvaEngine::Ref<CorvaEngine::TextAsset> levelFile;
    bool excluded = false;
    bool markA = false;
    bool markB = false;
    int32_t index = 0;
    bool asksForReview = false;
    bool noMusic = false;
    CorvaEngine::Ref<CorvaEngine::AudioClip> music;
    System::String* defaultName = nullptr;
    System::String* textCache = nullptr;
    CorvaEngine::Ref<GameController> game;
};
} // namespace Game
