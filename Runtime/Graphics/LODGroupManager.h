#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Transform/TransformChangeDispatch.h"
#include "Runtime/Graphics/LODGroupManagerInterface.h"

#include <cstdint>

class Camera;
class LODGroup;

// Fade codes of a level, besides a positive float (the width of its fade
// band in ratio units, stored as its bit pattern).
constexpr uint32_t kLODFadeCodeNone = 0;
constexpr uint32_t kLODFadeCodeByPosition = 0x80000000u;
constexpr uint32_t kLODFadeCodeAnimatedFromFiner = 0x80000001u;
constexpr uint32_t kLODFadeCodeAnimated = 0x80000003u;

// The manager's compact copy of one group. Record 0 is all zero: group
// index 0 means no group.
struct LODGroupRecord
{
    Vector3f worldReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float worldSize = 0.0f;
    // The largest level ratio: at or past it the group is culled.
    float cullRatio = 0.0f;
    uint32_t levelCount = 0;
    // World size over each level's transition height.
    float ratios[8] = {};
    uint32_t fadeCodes[8] = {};
    LODGroup* group = nullptr;
    // When set, the cameras' mask of the group, with fade 0.
    uint8_t forcedMask = 0;
};

// One camera's selection: a mask byte and a fade per group record.
struct LODCameraData
{
    explicit LODCameraData(MemLabel label) : masks(label), fades(label) {}

    Camera* camera = nullptr;
    // Seconds since start-up of the last computation.
    double lastComputeTime = 0.0;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

// Seconds since start-up; the manager's clock (replaceable for tests).
typedef double (*LODClock)();

// The engine's LOD groups: a record per group and, per camera that asks,
// the levels to draw and the cross-fade values, recomputed at most once per
// millisecond. Main thread only; the culling jobs read the arrays a
// computation returned.
class LODGroupManager final : public LODGroupManagerInterface
{
public:
    static constexpr float kDefaultCrossFadeDuration = 0.5f;

    // Takes an id from the pool of manager ids; pointSystem and sizeSystem
    // are the transform-change systems whose changes UpdateChangedGroups
    // applies (-1: none).
    LODGroupManager(MemLabel label, TransformChangeSystemID pointSystem, TransformChangeSystemID sizeSystem);
    ~LODGroupManager() override;
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    void SetLODBias(float bias) override { m_LODBias = bias; }
    void SetMaximumLODLevel(int32_t level) override { m_MaximumLODLevel = level; }
    void UpdateChangedGroups() override;
    LODCameraSelection ComputeCameraLOD(const LODCameraInput& input, Camera& camera, float timeStep) override;
    void PruneCameraData() override;
    void RemoveCamera(Camera& camera) override;

    // A new record for the group; its index.
    uint32_t AddGroup(LODGroup& group);
    // The last record takes its place (and its group learns its index).
    void RemoveGroup(uint32_t index);
    void UpdateGroupRecord(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void SetForcedMask(uint32_t index, uint8_t mask);

    int32_t GetManagerID() const { return m_ManagerID; }
    const dynamic_array<LODGroupRecord>& GetRecords() const { return m_Records; }
    const dynamic_array<LODCameraData*>& GetCameraData() const { return m_CameraData; }
    float GetLODBias() const { return m_LODBias; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    float GetCrossFadeDuration() const { return m_CrossFadeDuration; }
    TransformChangeSystemID GetPointSystem() const { return m_PointSystem; }
    TransformChangeSystemID GetSizeSystem() const { return m_SizeSystem; }
    // Null: seconds since start-up.
    void SetClock(LODClock clock) { m_Clock = clock; }

private:
    double Now() const;
    void ComputeMasks(const LODCameraInput& input, float timeStep, LODCameraData& data) const;
    void RemoveCameraDataAt(size_t index);

    int32_t m_ManagerID;
    dynamic_array<LODGroupRecord> m_Records;
    float m_LODBias;
    int32_t m_MaximumLODLevel;
    float m_CrossFadeDuration;
    dynamic_array<LODCameraData*> m_CameraData;
    MemLabel m_Label;
    TransformChangeSystemID m_PointSystem;
    TransformChangeSystemID m_SizeSystem;
    LODClock m_Clock;
};

// The engine's manager from start-up to shutdown; null outside.
LODGroupManager* GetEngineLODGroupManager();
