/*
 * Sorts the bounding spheres of culling groups into distance bands, tests them against a camera's
 * planes and reports changed states as events. CullCullingGroups drives it: it copies the inputs
 * of the enabled groups, cuts their spheres into batches, runs these on the job queue or in place,
 * waits, and then lets the groups that target the camera send events. A state byte holds the band
 * and a visible bit; a second array holds the states last reported. The shared group list exists
 * only between CreateCullingGroupList and DestroyCullingGroupList.
 */
#include "Runtime/GI/CullingGroup.h"

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/JobBatching.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Null before start-up and after cleanup. A group's m_Index is its position in this list, so
// whatever moves an entry must update that index.
dynamic_array<CullingGroup*>* s_Groups = nullptr;
// Null selects InvokeManagedSendEvents.
CullingGroupEventSender s_Sender = nullptr;
int32_t s_LastBatchCount = 0;

constexpr int32_t kMinSpheresPerBatch = 256;

void CreateListAtStartUp(void*)
{
    CreateCullingGroupList();
}
void DestroyListAtCleanup(void*)
{
    DestroyCullingGroupList();
}
RegisterRuntimeInitializeAndCleanup s_CullingGroupRegistration(&CreateListAtStartUp, &DestroyListAtCleanup);

// A group's inputs as gathered on the calling thread, so that the batch jobs neither touch the
// CullingGroup nor resolve its reference transform. The pointers are borrowed from the group and
// must stay valid until the jobs are done.
struct GroupJob
{
    const Vector4f* spheres;
    uint8_t* states;
    int32_t work;
    Vector3f reference;
    // Each threshold is repeated in x, y, z and w. It is compared as it stands with squared
    // distance minus squared radius.
    const Vector4f* thresholds;
    int32_t thresholdCount;
    bool keepBeyondLastBand;
};

// A run of consecutive spheres of one group inside one batch. Pieces do not overlap, so batches
// write to separate state bytes and need no lock.
struct Piece
{
    int32_t group;
    int32_t first;
    int32_t count;
};

// Lives on the stack of CullCullingGroups and is only read by the jobs.
struct CullingGroupJobData
{
    const Plane* planes;
    int32_t planeCount;
    dynamic_array<GroupJob> groups{kMemTempJobAlloc};
    dynamic_array<Piece> pieces{kMemTempJobAlloc};
    // Per batch its first piece; one more entry closes the last.
    int32_t batchFirstPiece[kMaxJobBatchCount + 1] = {};
};

// One sphere's band: the thresholds its distance passes, or all of them for
// a distance that is not a number.
inline int32_t CullingSphereBand(const Vector4f& s, const Vector3f& p, const Vector4f* thresholds,
                                 int32_t thresholdCount)
{
    const float dx = s.x - p.x, dy = s.y - p.y, dz = s.z - p.z;
    // Squared distance minus squared radius: a centre 10 away with radius 6 gives 100 - 36 = 64,
    // which passes thresholds 25 and 50 but not 100, so band 2. A reference point inside the
    // sphere gives a negative value.
    const float v = dx * dx + dy * dy + dz * dz - s.w * s.w;
    int32_t band = 0;
    for (int32_t t = 0; t < thresholdCount; ++t)
        band += v > thresholds[t].x;
    // Comparisons with NaN are false, so the loop alone would leave such a sphere in band 0, the
    // nearest. Only NaN differs from itself.
    return v == v ? band : thresholdCount;
}

// Bands, then visibility, then the beyond-last-band rule, in one pass that
// writes each state once: the same results as the three steps one after the
// other over the piece. Four spheres at a time in one register each for x,
// y, z and radius, every plane tested (the answer is the early-out loop's):
// nothing branches per sphere, and each lane computes what the scalar rule
// does in the same order, so the bits are the same.
void CullingGroupBandsAndVisibilityPass(const Vector4f* spheres, uint8_t* states, int32_t count, const Vector3f& p,
                                        const Vector4f* thresholds, int32_t thresholdCount, const Plane* planes,
                                        int32_t planeCount, bool clearBeyondLastBand)
{
    int32_t i = 0;
    const __m128 px = _mm_set1_ps(p.x), py = _mm_set1_ps(p.y), pz = _mm_set1_ps(p.z);
    // -0.0f has just the sign bit set: and-not with it gives the absolute value, xor with it the
    // negative.
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128i lastBand = _mm_set1_epi32(thresholdCount);
    const __m128i visibleBit = _mm_set1_epi32(kCullingGroupVisibleBit);
    // A camera's planes in all four lanes once, not once a four.
    constexpr int32_t kSpreadPlanes = 8;
    __m128 spread[kSpreadPlanes][4];
    // Planes past the eighth are still tested, by the second plane loop, which spreads them anew
    // for each four spheres.
    const int32_t spreadCount = std::min(planeCount, kSpreadPlanes);
    for (int32_t q = 0; q < spreadCount; ++q)
    {
        spread[q][0] = _mm_set1_ps(planes[q].a);
        spread[q][1] = _mm_set1_ps(planes[q].b);
        spread[q][2] = _mm_set1_ps(planes[q].c);
        spread[q][3] = _mm_set1_ps(planes[q].d);
    }
    // Whole fours only; the scalar loop takes the rest. With 10 spheres, 0 to 7 run here and 8 and
    // 9 below.
    for (; i + 4 <= count; i += 4)
    {
        // Each load reads one sphere as x, y, z, radius; the transpose turns the four spheres into
        // one register per component.
        __m128 x = _mm_loadu_ps(&spheres[i].x);
        __m128 y = _mm_loadu_ps(&spheres[i + 1].x);
        __m128 z = _mm_loadu_ps(&spheres[i + 2].x);
        __m128 w = _mm_loadu_ps(&spheres[i + 3].x);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const __m128 dx = _mm_sub_ps(x, px), dy = _mm_sub_ps(y, py), dz = _mm_sub_ps(z, pz);
        const __m128 v = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)),
                                    _mm_mul_ps(w, w));
        __m128i band = _mm_setzero_si128();
        // A true comparison sets all bits of its lane, which is -1 as an integer, so subtracting
        // it adds one to the band.
        for (int32_t t = 0; t < thresholdCount; ++t)
            band = _mm_sub_epi32(band, _mm_castps_si128(_mm_cmpgt_ps(v, _mm_set1_ps(thresholds[t].x))));
        // A distance that is not a number is beyond the last band.
        const __m128i notANumber = _mm_castps_si128(_mm_cmpunord_ps(v, v));
        band = _mm_or_si128(_mm_andnot_si128(notANumber, band), _mm_and_si128(notANumber, lastBand));
        // The absolute value of an infinite or NaN coordinate is not below infinity, so a sphere
        // with such a centre is invisible even when there are no planes.
        __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_andnot_ps(signBit, x), infinity),
                                              _mm_cmplt_ps(_mm_andnot_ps(signBit, y), infinity)),
                                   _mm_cmplt_ps(_mm_andnot_ps(signBit, z), infinity));
        // A sphere counts as inside while its centre is less than its radius behind the plane:
        // distance -3 with radius 5 passes, as -3 > -5. At exactly -5 it only touches and fails.
        const __m128 negativeRadius = _mm_xor_ps(w, signBit);
        for (int32_t q = 0; q < spreadCount; ++q)
        {
            const __m128* c = spread[q];
            const __m128 distance =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0], x), _mm_mul_ps(c[1], y)), _mm_mul_ps(c[2], z)), c[3]);
            inside = _mm_and_ps(inside, _mm_cmpgt_ps(distance, negativeRadius));
        }
        for (int32_t q = spreadCount; q < planeCount; ++q)
        {
            const Plane& plane = planes[q];
            const __m128 distance = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(plane.a), x), _mm_mul_ps(_mm_set1_ps(plane.b), y)),
                           _mm_mul_ps(_mm_set1_ps(plane.c), z)),
                _mm_set1_ps(plane.d));
            inside = _mm_and_ps(inside, _mm_cmpgt_ps(distance, negativeRadius));
        }
        __m128i visible = _mm_castps_si128(inside);
        // The band is a count of passed thresholds and cannot exceed their number, so being below
        // lastBand means at least one threshold was not passed.
        if (clearBeyondLastBand)
            visible = _mm_and_si128(visible, _mm_cmplt_epi32(band, lastBand));
        const __m128i state = _mm_or_si128(band, _mm_and_si128(visible, visibleBit));
        // Narrows the four 32-bit states to bytes, in sphere order in the lowest 32 bits.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(state, state), _mm_setzero_si128());
        const int32_t packed = _mm_cvtsi128_si32(bytes);
        // Writes exactly four bytes; a wider store could overwrite states that belong to another
        // batch.
        std::memcpy(states + i, &packed, 4);
    }
    for (; i < count; ++i)
    {
        const Vector4f& s = spheres[i];
        const int32_t band = CullingSphereBand(s, p, thresholds, thresholdCount);
        // The single & evaluates all three tests without branching; the result is that of &&.
        bool inside = std::isfinite(s.x) & std::isfinite(s.y) & std::isfinite(s.z);
        const Vector3f centre(s.x, s.y, s.z);
        for (int32_t q = 0; q < planeCount; ++q)
            inside &= planes[q].GetDistanceToPoint(centre) > -s.w;
        if (clearBeyondLastBand && band >= thresholdCount)
            inside = false;
        states[i] = uint8_t(band | (inside ? kCullingGroupVisibleBit : 0));
    }
}

// Applies one group's kind of work to one piece. The separate steps share the beyond-last-band
// rule after the switch, while the combined pass has it built in and returns early.
void RunPiece(const CullingGroupJobData& data, const Piece& piece)
{
    const GroupJob& job = data.groups[size_t(piece.group)];
    const Vector4f* spheres = job.spheres + piece.first;
    uint8_t* states = job.states + piece.first;
    switch (job.work)
    {
    // For a group that does not target this camera. CullCullingGroups sends no events for it, so
    // the cleared bit is not reported from this call.
    case kCullingGroupClearVisibility:
        for (int32_t i = 0; i < piece.count; ++i)
            states[i] &= uint8_t(~kCullingGroupVisibleBit);
        break;
    case kCullingGroupVisibility:
        ComputeCullingGroupVisibility(spheres, states, piece.count, data.planes, data.planeCount);
        break;
    // The band step writes the whole byte and so clears the visible bit as well, which is what a
    // camera other than the target calls for.
    case kCullingGroupBands:
        ComputeCullingGroupBands(spheres, states, piece.count, job.reference, job.thresholds, job.thresholdCount);
        break;
    default:
        CullingGroupBandsAndVisibilityPass(spheres, states, piece.count, job.reference, job.thresholds,
                                           job.thresholdCount, data.planes, data.planeCount,
                                           !job.keepBeyondLastBand && job.thresholdCount > 0);
        return;
    }
    // Without bands there is no last band to be beyond: every sphere would go invisible.
    if (!job.keepBeyondLastBand && job.thresholdCount > 0)
        for (int32_t i = 0; i < piece.count; ++i)
            if ((states[i] & kCullingGroupBandMask) >= job.thresholdCount)
                states[i] &= uint8_t(~kCullingGroupVisibleBit);
}

// Runs the pieces from this batch's first up to the next batch's first; the closing entry of
// batchFirstPiece makes this hold for the last batch too.
void CullingGroupBatchJob(void* userData, uint32_t batch)
{
    const CullingGroupJobData& data = *static_cast<const CullingGroupJobData*>(userData);
    for (int32_t p = data.batchFirstPiece[batch]; p < data.batchFirstPiece[batch + 1]; ++p)
        RunPiece(data, data.pieces[size_t(p)]);
}

// The default sender. The managed group goes in as the first argument and the events as a raw
// pointer with a count, so the script side may read them only during the call.
void InvokeManagedSendEvents(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
{
    if (GetMonoManagerPtr() == nullptr)
        return;
    const Nakri::MethodInfo* method = GetCoreScriptingClasses().Method(kCoreCullingGroupSendEvents);
    ScriptingObjectPtr managed = group.GetManagedObject();
    if (method == nullptr || managed == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(reinterpret_cast<System::Object*>(managed));
    invocation.Arguments().AddIntPtr(const_cast<CullingGroupEvent*>(events));
    invocation.Arguments().AddInt(count);
    // An exception is caught and logged here, so one failing script does not keep the remaining
    // groups from getting their events.
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
        LogManagedException(exception, 0);
}
} // namespace

CullingGroup::CullingGroup()
    : m_States(kMemCulling), m_PreviousStates(kMemCulling), m_ReferencePoint(0, 0, 0), m_Distances(kMemCulling)
{
}

CullingGroup::~CullingGroup()
{
    // Takes the group off the shared list, which would otherwise keep a pointer to a destroyed
    // group.
    SetEnabled(false);
    m_Managed.Release();
}

void CullingGroup::SetEnabled(bool enabled)
{
    // Asking for the present state does nothing, so a group cannot enter the list twice.
    if (enabled == IsEnabled() || s_Groups == nullptr)
        return;
    dynamic_array<CullingGroup*>& groups = *s_Groups;
    if (enabled)
    {
        m_Index = int32_t(groups.size());
        groups.push_back(this);
        return;
    }
    // The last group takes the freed slot.
    CullingGroup* last = groups.back();
    // With A, B and C listed, disabling A puts C in slot 0 with index 0. Removal needs no search,
    // but the list order is not kept.
    groups[size_t(m_Index)] = last;
    last->m_Index = m_Index;
    groups.pop_back();
    // Must come last: when this group is itself the last one, the assignment through last has just
    // written its old index back.
    m_Index = -1;
}

// Both arrays change size together, as SendEvents compares them index by index. Added spheres
// start at 0 in both, so one first found invisible in band 0 raises no event, and spheres cut off
// vanish without one.
void CullingGroup::ResizeStates(int32_t count)
{
    m_States.resize(size_t(count), uint8_t(0));
    m_PreviousStates.resize(size_t(count), uint8_t(0));
}

bool CullingGroup::SetBoundingSpheres(const Vector4f* spheres, int32_t arrayLength, int32_t count)
{
    // A null array is accepted only with both numbers 0, which leaves the group without spheres.
    if (count < 0 || arrayLength < 0 || (spheres == nullptr && (count > 0 || arrayLength > 0)) || count > arrayLength)
    {
        LogReportFormat(kLogModeError, 0, "CullingGroup.SetBoundingSpheres: %d spheres of an array of %d%s are refused",
                        count, arrayLength, spheres == nullptr ? " (null)" : "");
        return false;
    }
    // The array is borrowed, not copied: the caller keeps it alive and may move spheres in place.
    // States belong to indexes, so those of kept indexes carry over to a new array.
    m_Spheres = spheres;
    m_SphereCount = count;
    ResizeStates(count);
    m_ArrayLength = arrayLength;
    return true;
}

bool CullingGroup::SetBoundingSphereCount(int32_t count)
{
    // The array length given to SetBoundingSpheres is the limit, which keeps the jobs from reading
    // past the caller's array.
    if (count < 0 || count > m_ArrayLength)
    {
        LogReportFormat(kLogModeError, 0, "CullingGroup.SetBoundingSphereCount: %d is outside the array of %d spheres",
                        count, m_ArrayLength);
        return false;
    }
    m_SphereCount = count;
    ResizeStates(count);
    return true;
}

bool CullingGroup::SetBoundingDistances(const float* distances, int32_t count)
{
    if (count < 0 || count > kMaxCullingGroupDistances || (distances == nullptr && count > 0))
    {
        LogReportFormat(kLogModeError, 0,
                        "CullingGroup.SetBoundingDistances: %d distances are refused; at most %d are allowed", count,
                        kMaxCullingGroupDistances);
        return false;
    }
    // The loop below fills every element, so none needs clearing first. The values are not sorted
    // and need not be: a band is the number of thresholds passed, whatever their order.
    m_Distances.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        m_Distances[size_t(i)] = Vector4f(distances[i], distances[i], distances[i], distances[i]);
    return true;
}

void CullingGroup::SetReferenceTransform(Transform* transform)
{
    m_ReferenceTransform = PPtr<Transform>(transform);
}

// A transform that no longer resolves falls back to the stored point.
Vector3f CullingGroup::GetReferencePoint() const
{
    if (Transform* transform = m_ReferenceTransform.Resolve())
        return transform->GetPosition();
    return m_ReferencePoint;
}

// Compares the present states with those last reported and sends the differences in two calls,
// first for spheres that are visible now, then for those that are not.
void CullingGroup::SendEvents()
{
    const int32_t n = m_SphereCount;
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    events.reserve(size_t(n));
    auto collect = [&](bool nowVisible)
    {
        events.clear();
        const uint8_t* states = m_States.data();
        const uint8_t* previous = m_PreviousStates.data();
        for (int32_t i = 0; i < n; ++i)
        {
            // Most frames change few spheres: runs of eight equal states are skipped whole.
            while (i + 8 <= n && std::memcmp(states + i, previous + i, 8) == 0)
                i += 8;
            // A skipped run can end exactly at the end, as with 16 unchanged spheres; without this
            // check the next read would be past the arrays.
            if (i == n)
                break;
            const uint8_t state = m_States[size_t(i)];
            // A change of band alone counts too: a visible sphere going from band 1 to 2 is sent
            // in the first call. A sphere of the other kind keeps its old previous state and is
            // left for the other call.
            if (state == m_PreviousStates[size_t(i)] || ((state & kCullingGroupVisibleBit) != 0) != nowVisible)
                continue;
            events.push_back(CullingGroupEvent{i, m_PreviousStates[size_t(i)], state, {0, 0}});
            // Recording the state as reported keeps the sphere out of the second call and out of
            // later frames until it changes again.
            m_PreviousStates[size_t(i)] = state;
        }
        // Sent even when nothing was collected, so a sender must accept a count of 0.
        SendCullingGroupEvents(*this, events.data(), int32_t(events.size()));
    };
    collect(true);
    collect(false);
}

// Overwrites the whole state byte, visible bit included. Where both steps are used,
// ComputeCullingGroupVisibility has to come second.
void ComputeCullingGroupBands(const Vector4f* spheres, uint8_t* states, int32_t count, const Vector3f& p,
                              const Vector4f* thresholds, int32_t thresholdCount)
{
    // Four spheres at a time: one comparison per threshold for all four.
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        float v[4];
        for (int k = 0; k < 4; ++k)
        {
            const Vector4f& s = spheres[i + k];
            const float dx = s.x - p.x, dy = s.y - p.y, dz = s.z - p.z;
            v[k] = dx * dx + dy * dy + dz * dz - s.w * s.w;
        }
        // A NaN distance exceeds nothing: such a sphere goes beyond the last band.
        uint8_t band[4] = {0, 0, 0, 0};
        for (int32_t t = 0; t < thresholdCount; ++t)
        {
            // The four lanes hold the same threshold, one for each sphere, and a comparison adds 0
            // or 1.
            const Vector4f& limit = thresholds[t];
            band[0] += v[0] > limit.x;
            band[1] += v[1] > limit.y;
            band[2] += v[2] > limit.z;
            band[3] += v[3] > limit.w;
        }
        for (int k = 0; k < 4; ++k)
            states[i + k] = v[k] == v[k] ? band[k] : uint8_t(thresholdCount);
    }
    for (; i < count; ++i)
    {
        states[i] = uint8_t(CullingSphereBand(spheres[i], p, thresholds, thresholdCount));
    }
}

// Changes only the visible bit and keeps the band. The plane loop stops at the first plane that
// rejects the sphere; with no planes every sphere with a finite centre is visible.
void ComputeCullingGroupVisibility(const Vector4f* spheres, uint8_t* states, int32_t count, const Plane* planes,
                                   int32_t planeCount)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector4f& s = spheres[i];
        bool inside = std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z);
        for (int32_t p = 0; inside && p < planeCount; ++p)
            inside = planes[p].GetDistanceToPoint(Vector3f(s.x, s.y, s.z)) > -s.w;
        states[i] =
            inside ? uint8_t(states[i] | kCullingGroupVisibleBit) : uint8_t(states[i] & ~kCullingGroupVisibleBit);
    }
}

void CullCullingGroups(const CullingGroupCamera& camera)
{
    // Reset before the early return, so the count does not linger from an earlier camera.
    s_LastBatchCount = 0;
    if (s_Groups == nullptr || s_Groups->empty())
        return;
    const dynamic_array<CullingGroup*>& groups = *s_Groups;
    CullingGroupJobData data;
    data.planes = camera.planes;
    data.planeCount = camera.planeCount;
    data.groups.resize_uninitialized(groups.size());
    int64_t total = 0;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        CullingGroup& group = *groups[g];
        // A group without distances skips the band work, and one that targets another camera skips
        // the plane tests: the two answers together pick the kind of work.
        const bool bands = group.GetBoundingDistanceCount() > 0;
        int32_t work;
        if (group.GetTargetCamera() == camera.instanceID)
            work = bands ? kCullingGroupVisibilityAndBands : kCullingGroupVisibility;
        else
            work = bands ? kCullingGroupBands : kCullingGroupClearVisibility;
        data.groups[g] = GroupJob{group.GetBoundingSpheres(),
                                  group.GetStates(),
                                  work,
                                  group.GetReferencePoint(),
                                  group.GetBoundingDistances(),
                                  group.GetBoundingDistanceCount(),
                                  group.GetKeepBeyondLastBand()};
        // Summed in 64 bits, as several groups together may exceed what a 32-bit count can hold.
        total += group.GetBoundingSphereCount();
    }
    if (total > 0)
    {
        const int32_t batches = ComputeJobBatchCount(int32_t(std::min<int64_t>(total, INT32_MAX)), kMinSpheresPerBatch);
        // Rounded up, so the cut never opens more batches than planned: 1000 spheres in 3 batches
        // give 334 each, filled as 334, 334 and 332.
        const int64_t perBatch = (total + batches - 1) / batches;
        // Pieces fill the batches in group order.
        int32_t batch = 0;
        int64_t inBatch = 0;
        data.batchFirstPiece[0] = 0;
        for (size_t g = 0; g < groups.size(); ++g)
        {
            int32_t first = 0;
            int32_t left = groups[g]->GetBoundingSphereCount();
            while (left > 0)
            {
                // A new batch opens only when another sphere needs a place, so none is left empty
                // at the end. Groups of 300 and 500 spheres at 400 per batch give pieces of 300
                // and 100 in the first batch and 400 in the second, with batchFirstPiece 0, 2, 3.
                if (inBatch == perBatch)
                {
                    ++batch;
                    data.batchFirstPiece[batch] = int32_t(data.pieces.size());
                    inBatch = 0;
                }
                const int32_t take = int32_t(std::min<int64_t>(left, perBatch - inBatch));
                data.pieces.push_back(Piece{int32_t(g), first, take});
                first += take;
                left -= take;
                inBatch += take;
            }
        }
        const int32_t batchCount = batch + 1;
        data.batchFirstPiece[batchCount] = int32_t(data.pieces.size());
        s_LastBatchCount = batchCount;
        JobWaitHandle fence;
        if (GetJobQueue() != nullptr)
        {
            ScheduleJobForEachDepends(fence, &CullingGroupBatchJob, &data, uint32_t(batchCount), camera.dependency,
                                      nullptr);
            // Must finish before going on: the jobs read data from this stack frame, and
            // SendEvents reads the states they write.
            WaitForJobs(fence);
        }
        else
            for (int32_t b = 0; b < batchCount; ++b)
                CullingGroupBatchJob(&data, uint32_t(b));
    }
    // Scripts may add or remove groups from their events: work on a copy.
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    for (CullingGroup* group : groups)
        if (group->GetTargetCamera() == camera.instanceID)
            targets.push_back(group);
    for (CullingGroup* group : targets)
        group->SendEvents();
}

const dynamic_array<CullingGroup*>& GetCullingGroups()
{
    // Gives callers a valid reference while there is no list.
    static const dynamic_array<CullingGroup*> empty(kMemCulling);
    return s_Groups != nullptr ? *s_Groups : empty;
}

void CreateCullingGroupList()
{
    // A second call keeps the existing list and its groups.
    if (s_Groups == nullptr)
        s_Groups = CORVA_NEW(dynamic_array<CullingGroup*>, kMemCulling)(kMemCulling);
}

void DestroyCullingGroupList()
{
    if (s_Groups == nullptr)
        return;
    // Groups may outlive the list, so none may keep a position in it. Their later SetEnabled
    // calls, the destructor's included, return early because s_Groups is null.
    for (CullingGroup* group : *s_Groups)
        group->m_Index = -1;
    CORVA_DELETE(s_Groups, kMemCulling);
    s_Groups = nullptr;
}

// The events lie in a buffer that SendEvents clears and refills for its second call, so a sender
// that needs them longer must copy them.
void SendCullingGroupEvents(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
{
    (s_Sender != nullptr ? s_Sender : &InvokeManagedSendEvents)(group, events, count);
}

// Null brings back the managed sender.
void SetCullingGroupEventSender(CullingGroupEventSender sender)
{
    s_Sender = sender;
}

// The batches of the latest CullCullingGroups call, 0 when it had no groups or no spheres.
int32_t GetLastCullingGroupBatchCount()
{
    return s_LastBatchCount;
}
