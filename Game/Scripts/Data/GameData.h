#pragma once

#include "Game/Scripts/Data/JsonObject.h"
#include "Game/Scripts/Data/SaveData.h"
#include "Game/Scripts/Levels/SceneBehaviours.h"

#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/HashSet.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
// The level-select scene's parameter: how it opens and which levels it
// points at.
class LevelSelectParameter : public SceneParameter
{
    NAKRI_CLASS(LevelSelectParameter, SceneParameter)

public:
    static LevelSelectParameter* New(int32_t type, int32_t current, int32_t next);

    int32_t type = 0;
    int32_t current = 0;
    int32_t next = 0;
    bool testFlag = false;
};

// The credits scene's parameter.
class CreditsParameter : public SceneParameter
{
    NAKRI_CLASS(CreditsParameter, SceneParameter)

public:
    static CreditsParameter* New(bool fromGameEnd);

    bool fromGameEnd = false;
};

// Raised when the play mode is written.
class ModeChangedHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(ModeChangedHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target);
    static ModeChangedHandler* New(System::Object* target, Function function);
    void Invoke() const;
};

// The game's progress store and scene switch, made on first use and kept
// for the run: it owns the progress save, answers how far each play mode
// has come, keeps the levels whose collectible was found and two settings,
// and loads the next scene with the parameter that scene reads. A stored
// value of the wrong kind (from an old file or another device) reads as the
// default, with one warning per key. Main thread only.
class GameData : public System::Object
{
    NAKRI_CLASS(GameData, System::Object)

public:
    // What the game scene's controller starts a level with.
    class LevelStartParameter : public SceneParameter
    {
        NAKRI_CLASS(LevelStartParameter, SceneParameter)

    public:
        static LevelStartParameter* New(int32_t levelIndex, int32_t mode, int32_t option);

        int32_t levelIndex = 0;
        int32_t mode = 0;
        // The level fades in from the scream colour.
        bool fadeIn = false;
        bool fromPreviousLevel = false;
        // 0 lets the level show its title card; a restart passes 1.
        int32_t option = 0;
    };

    static GameData* get_Instance();

    SaveData* get_Save() const { return save; }
    void Write();

    int32_t get_Mode() const { return mode; }
    void set_Mode(int32_t value);
    void add_ModeChanged(ModeChangedHandler* handler);
    void remove_ModeChanged(ModeChangedHandler* handler);

    bool get_HapticsOff();
    // Kept in memory until the next write.
    void set_HapticsOff(bool value);
    bool get_ReviewRequested();
    void set_ReviewRequested(bool value);

    // At most the level count.
    int32_t get_NormalProgress();
    int32_t get_HardProgress();
    // Store at most the level count and report the mode's achievement; the
    // file is not written.
    void SetNormalProgress(int32_t n);
    void SetHardProgress(int32_t n);
    bool ReachedNormal(int32_t n);
    bool ReachedBoth(int32_t n);
    bool PastFirstMarkNormal();
    bool PastSecondMarkNormal();

    bool IsCollected(int32_t levelIndex);
    void MarkCollected(int32_t levelIndex);
    // At most the number of levels that hold a collectible.
    int32_t get_CollectedCount();

    // Raises the current mode's progress past the level (never lowers it)
    // and writes the save; other modes only write.
    void RecordCompletion(int32_t levelIndex);

    void StartLevel(int32_t levelIndex, int32_t option);
    void StartLevel(LevelStartParameter* parameter);
    void ShowMenu(int32_t type, int32_t current, int32_t next);
    void ShowCredits(bool flag);
    void ShowStart();

    // Forgets the instance: the next use loads the save again (tests).
    static void ResetForTesting();

    static void Register(Nakri::ImageBuilder& image);

    SaveData* save = nullptr;
    JsonObject collected;
    SceneParameter* sceneParameter = nullptr;
    int32_t mode = 0;
    ModeChangedHandler* ModeChanged = nullptr;

private:
    // The managed constructor: loads the save and finds or makes the
    // collected-levels object.
    void Construct();
    int32_t ReadInt(JsonObject object, System::String* key, int32_t defaultValue);
    bool ReadBool(JsonObject object, System::String* key, bool defaultValue);
    // A value that does not convert reads as the default, with one warning.
    template <class T>
    T ReadOrDefault(JsonObject object, System::String* key, T defaultValue,
                    T (JsonObject::*get)(System::String*, T) const);
    void WarnOnce(System::String* key);
    void LoadScene(SceneParameter* parameter, const char* sceneName);

    // Keys already warned about.
    System::Collections::Generic::HashSet<System::String*>* m_Warned = nullptr;

    static GameData* s_Instance;
};

using LevelStartParameter = GameData::LevelStartParameter;
} // namespace Game
