#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/SceneManager/LoadOperation.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Services/Callbacks/CallbackArray.h"

#include <atomic>
#include <cstdint>

struct SceneRecord;

// How long a scene load took, in milliseconds.
struct SceneLoadTimings
{
    int32_t buildIndex;
    float performMilliseconds;
    float completionMilliseconds;
    float integrationMilliseconds;
    float totalMilliseconds;
};

// Told of every finished scene load with the scene's name.
CallbackArray<const SceneLoadTimings&, const char*>& GetSceneLoadListeners();

// Loads one scene: on the loading thread the assets its shared-assets file
// lists for preloading, the rest of that file, then the level file's objects
// under fresh instance IDs; on the main thread their integration in time
// slices and, last, the scene's activation.
class LoadSceneOperation : public LoadOperation
{
public:
    // Holds one reference on the scene.
    LoadSceneOperation(MemLabel label, SceneRecord& scene, const core::string& levelFile, int32_t mode,
                       bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation.load(std::memory_order_relaxed); }
    void SetAllowSceneActivation(bool allow) override
    {
        m_AllowSceneActivation.store(allow, std::memory_order_relaxed);
    }
    void ReportTimings(float perform, float completion, float integration, float total) override;
    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMilliseconds) override;
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    SceneRecord& GetScene() const { return *m_Scene; }
    const core::string& GetLevelFile() const { return m_LevelFile; }
    int32_t GetMode() const { return m_Mode; }
    // Filled by Perform; read only once the state says performed.
    LoadedObjectQueue& GetLoadedObjects() { return m_LoadedObjects; }

private:
    void BuildPreloadList(dynamic_array<int32_t>& preload);
    void MergeAndAwake();
    void ActivateAdditive();
    void ActivateSingle();

    SceneRecord* m_Scene;
    core::string m_LevelFile;
    LoadedObjectQueue m_LoadedObjects;
    int32_t m_Mode;
    std::atomic<bool> m_AllowSceneActivation;
    bool m_IntegrationSeenComplete;
    bool m_MustCompleteNextFrame;
};
