#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Services/Geometry/Plane.h"
#include "Runtime/Services/Jobs/JobQueue.h"

#include <cstdint>

class Transform;

constexpr uint8_t kCullingGroupVisibleBit = 0x80;
constexpr uint8_t kCullingGroupBandMask = 0x7F;
// The band shares the state byte with the visible bit.
constexpr int32_t kMaxCullingGroupDistances = 127;

// What scripts receive per changed sphere; 8 bytes each.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8);

// Work of one group for one camera's cull.
enum CullingGroupWork : int32_t
{
    kCullingGroupClearVisibility = 0,
    kCullingGroupVisibility = 1,
    kCullingGroupBands = 2,
    kCullingGroupVisibilityAndBands = 3,
};

// Bounding spheres a script tracks against one camera: visibility and
// distance bands recomputed on jobs during that camera's culling, changes
// sent to the managed object.
class CullingGroup
{
public:
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Registers in or leaves the global group list.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_Index != -1; }
    int32_t GetIndex() const { return m_Index; }

    void SetManagedObject(ScriptingObjectPtr object) { m_Managed.AcquireStrong(object); }
    ScriptingObjectPtr GetManagedObject() const { return m_Managed.Resolve(); }

    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    int32_t GetTargetCamera() const { return m_TargetCamera; }

    // The script's array of spheres (x, y, z, radius); it stays the script's.
    // Refused with an error, changing nothing, for a null array with spheres,
    // a negative count or more spheres than the array holds.
    bool SetBoundingSpheres(const Vector4f* spheres, int32_t arrayLength, int32_t count);
    bool SetBoundingSphereCount(int32_t count);
    int32_t GetBoundingSphereCount() const { return m_SphereCount; }
    const Vector4f* GetBoundingSpheres() const { return m_Spheres; }

    // Thresholds of the distance bands; more than 127 are refused with an
    // error, keeping the ones before.
    bool SetBoundingDistances(const float* distances, int32_t count);
    int32_t GetBoundingDistanceCount() const { return int32_t(m_Distances.size()); }
    const Vector4f* GetBoundingDistances() const { return m_Distances.data(); }

    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    void SetReferenceTransform(Transform* transform);
    // The transform's world position when it resolves.
    Vector3f GetReferencePoint() const;
    void SetKeepBeyondLastBand(bool keep) { m_KeepBeyondLastBand = keep; }
    bool GetKeepBeyondLastBand() const { return m_KeepBeyondLastBand; }

    uint8_t* GetStates() { return m_States.data(); }
    uint8_t GetState(int32_t sphere) const { return m_States[size_t(sphere)]; }
    uint8_t GetPreviousState(int32_t sphere) const { return m_PreviousStates[size_t(sphere)]; }
    bool IsVisible(int32_t sphere) const { return (GetState(sphere) & kCullingGroupVisibleBit) != 0; }
    int32_t GetDistanceBand(int32_t sphere) const { return GetState(sphere) & kCullingGroupBandMask; }

    // After the jobs: the events of the changed spheres in two sends.
    void SendEvents();

private:
    friend void DestroyCullingGroupList();
    void ResizeStates(int32_t count);

    ScriptingGCHandle m_Managed;
    int32_t m_Index = -1;
    int32_t m_TargetCamera = 0;
    const Vector4f* m_Spheres = nullptr;
    int32_t m_SphereCount = 0;
    int32_t m_ArrayLength = 0;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint;
    PPtr<Transform> m_ReferenceTransform;
    dynamic_array<Vector4f> m_Distances;
    bool m_KeepBeyondLastBand = false;
};

// The camera's view of culling groups: its planes and its instance ID.
struct CullingGroupCamera
{
    const Plane* planes = nullptr;
    int32_t planeCount = 0;
    int32_t instanceID = 0;
    JobWaitHandle dependency;
};

// Runs the groups' jobs for a camera, waits for them and sends the events.
void CullCullingGroups(const CullingGroupCamera& camera);
// What the jobs run per piece, exposed for the benchmark.
void ComputeCullingGroupBands(const Vector4f* spheres, uint8_t* states, int32_t count, const Vector3f& reference,
                              const Vector4f* thresholds, int32_t thresholdCount);
void ComputeCullingGroupVisibility(const Vector4f* spheres, uint8_t* states, int32_t count, const Plane* planes,
                                   int32_t planeCount);

// The registered groups, in registration order with swap-removal.
const dynamic_array<CullingGroup*>& GetCullingGroups();
void CreateCullingGroupList();
void DestroyCullingGroupList();

// Hands events to scripts; the default invokes the managed "SendEvents".
typedef void (*CullingGroupEventSender)(CullingGroup& group, const CullingGroupEvent* events, int32_t count);
void SendCullingGroupEvents(CullingGroup& group, const CullingGroupEvent* events, int32_t count);
void SetCullingGroupEventSender(CullingGroupEventSender sender);
// Batches of the last cull, for tests.
int32_t GetLastCullingGroupBatchCount();
