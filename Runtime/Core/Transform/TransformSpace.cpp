/*
 * Computes world-space values from the local TRS records of a hierarchy and writes local or world
 * values back into them. World values are recomputed on each call: a read starts at the element
 * and folds in one ancestor per step through parentIndices until -1, while the inverse conversions
 * collect that path first and run it from the root down. The free functions work on a hierarchy
 * and an index, and the Transform members forward to them through EnsuredHierarchy. The setters
 * compare, store and mark the subtree for interested systems; the entry point decides whether the
 * change is also announced and queued or recorded as pending flags.
 */
#include "Runtime/Core/Transform/TransformSpace.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformChangeDispatch.h"

#include <cmath>

namespace
{
// Absolute tolerance for scale components, both against each other and against 1.
constexpr float kTransformTypeTolerance = 1e-4f;
constexpr float kInverseScaleEpsilon = 1e-9f;
constexpr size_t kStackChainLength = 128;

// A level's inverse scale: reciprocals of tiny scales are taken as 0 so that
// a flattened axis gives 0 instead of an infinity.
inline float InverseScale(float scale)
{
    return std::fabs(scale) < kInverseScaleEpsilon ? 0.0f : 1.0f / scale;
}

inline Vector3f InverseScale(const Vector3f& scale)
{
    return Vector3f(InverseScale(scale.x), InverseScale(scale.y), InverseScale(scale.z));
}

// Negative scales mirror a rotation: a component flips when the signs of the
// two other axes differ (-0 counts as negative).
inline Quaternionf Mirror(Quaternionf q, const Vector3f& scale)
{
    // A mirror along x keeps turns about x and reverses those about y and z: scale (-1, 1, 1) maps
    // (x, y, z, w) to (x, -y, -z, w). With all three signs equal nothing flips. Applying the same
    // mirror twice restores q, which the inverse conversions rely on.
    const bool x = std::signbit(scale.x);
    const bool y = std::signbit(scale.y);
    const bool z = std::signbit(scale.z);
    if (y != z)
        q.x = -q.x;
    if (x != z)
        q.y = -q.y;
    if (x != y)
        q.z = -q.z;
    return q;
}

// q ⊗ v for a unit quaternion, in the cheap form v + 2w(u × v) + 2u × (u × v)
// that the per-level walks use.
inline Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

// One step from an element's space to its parent's: scale, then rotate, then translate. With t.x =
// 1, scale 2 and no rotation, x = 3 becomes 7.
inline Vector3f TransformByLevel(const TransformTRS& trs, const Vector3f& point)
{
    return trs.t + Rotate(trs.q, Scale(trs.s, point));
}

inline Vector3f InverseTransformByLevel(const TransformTRS& trs, const Vector3f& point)
{
    return Scale(InverseScale(trs.s), Rotate(Conjugate(trs.q), point - trs.t));
}

Matrix3x3f RotationMatrix(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    return m;
}

// rot(R) * diag(S)
Matrix3x3f LocalRotationScale(const TransformTRS& trs)
{
    Matrix3x3f m = RotationMatrix(trs.q);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) *= trs.s[column];
    return m;
}

// diag(inv S) * transpose(rot(R))
Matrix3x3f InverseLocalRotationScale(const TransformTRS& trs)
{
    const Matrix3x3f r = RotationMatrix(trs.q);
    const Vector3f inverse = InverseScale(trs.s);
    Matrix3x3f m;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.Get(row, column) = inverse[row] * r.Get(column, row);
    return m;
}

Matrix4x4f ToMatrix4(const Matrix3x3f& m, const Vector3f& translation)
{
    Matrix4x4f result;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            result.Get(row, column) = m.Get(row, column);
    result.Get(0, 3) = translation.x;
    result.Get(1, 3) = translation.y;
    result.Get(2, 3) = translation.z;
    result.Get(3, 3) = 1.0f;
    return result;
}

// The element's ancestors from the root down to index (index last).
class RootFirstChain
{
public:
    RootFirstChain(const TransformHierarchy& hierarchy, int32_t index)
        : m_Chain(m_Stack, 0, kStackChainLength, kMemTempAlloc)
    {
        // Elements link only upwards, so the path is gathered leaf first and ForEach reads it
        // backwards. An index of -1 gives an empty path, and the function is then never called.
        for (int32_t element = index; element != -1; element = hierarchy.parentIndices[element])
            m_Chain.push_back(element);
    }
    template <class Function> void ForEach(Function function) const
    {
        for (size_t i = m_Chain.size(); i > 0; --i)
            function(m_Chain[i - 1]);
    }

private:
    int32_t m_Stack[kStackChainLength];
    dynamic_array<int32_t> m_Chain;
};

// Exact comparison without tolerance, so even the smallest step counts as a change. A NaN
// component differs from everything, itself included, while -0 equals 0.
bool Differs(const Vector3f& a, const Vector3f& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

bool Differs(const Quaternionf& a, const Quaternionf& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w;
}

// A scale change moves the descendants and can mirror their rotations, so systems interested in
// any of the three values are concerned.
uint32_t AllInterest(const TransformHierarchy& hierarchy)
{
    return hierarchy.systemsInterestedInPosition | hierarchy.systemsInterestedInRotation |
           hierarchy.systemsInterestedInScale;
}

// Does nothing while there is no change dispatcher.
void Queue(TransformHierarchy& hierarchy)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(hierarchy);
}
} // namespace

// ---------------------------------------------------------------------------
// Reads

Vector3f GetWorldPosition(const TransformHierarchy& hierarchy, int32_t index)
{
    const TransformTRS* trs = hierarchy.localTransforms;
    const int32_t* parents = hierarchy.parentIndices;
    // The element's own rotation and scale do not affect its position, so the walk begins with the
    // bare translation and applies the parent first.
    Vector3f position = trs[index].t;
    for (int32_t a = parents[index]; a != -1; a = parents[a])
        position = TransformByLevel(trs[a], position);
    return position;
}

Quaternionf GetWorldRotation(const TransformHierarchy& hierarchy, int32_t index)
{
    const TransformTRS* trs = hierarchy.localTransforms;
    const int32_t* parents = hierarchy.parentIndices;
    Quaternionf rotation = trs[index].q;
    // The ancestor's scale acts before its rotation, so its mirroring has to be applied to the
    // accumulated rotation before the multiplication. The element's own scale plays no part.
    for (int32_t a = parents[index]; a != -1; a = parents[a])
        rotation = trs[a].q * Mirror(rotation, trs[a].s);
    return rotation;
}

void GetWorldPositionAndRotation(const TransformHierarchy& hierarchy, int32_t index, Vector3f& position,
                                 Quaternionf& rotation)
{
    const TransformTRS* trs = hierarchy.localTransforms;
    const int32_t* parents = hierarchy.parentIndices;
    position = trs[index].t;
    rotation = trs[index].q;
    for (int32_t a = parents[index]; a != -1; a = parents[a])
    {
        position = TransformByLevel(trs[a], position);
        rotation = trs[a].q * Mirror(rotation, trs[a].s);
    }
}

// Multiplies the rotation-scale matrices of the whole path and then removes the world rotation
// from the left. What remains is the world scale: diagonal for a single element, with off-diagonal
// shear where rotated children sit below non-uniformly scaled ancestors.
Matrix3x3f GetWorldRotationAndScale(const TransformHierarchy& hierarchy, int32_t index)
{
    const TransformTRS* trs = hierarchy.localTransforms;
    const int32_t* parents = hierarchy.parentIndices;
    Matrix3x3f product = LocalRotationScale(trs[index]);
    for (int32_t a = parents[index]; a != -1; a = parents[a])
        product = LocalRotationScale(trs[a]) * product;
    return RotationMatrix(Conjugate(GetWorldRotation(hierarchy, index))) * product;
}

// Keeps the diagonal and drops the shear terms, so the result is exact only if the matrix has
// none.
Vector3f GetWorldScaleLossy(const TransformHierarchy& hierarchy, int32_t index)
{
    const Matrix3x3f m = GetWorldRotationAndScale(hierarchy, index);
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

namespace
{
// ToMatrix4(LocalRotationScale(trs), trs.t) written straight into the
// matrix, with the same products (the same bits): the per-renderer update
// composes one for every moved renderer.
inline void ComposeLevelMatrix(const TransformTRS& trs, Matrix4x4f& m)
{
    const float x = trs.q.x, y = trs.q.y, z = trs.q.z, w = trs.q.w;
    const float sx = trs.s.x, sy = trs.s.y, sz = trs.s.z;
    // The floats run column by column: d[0] to d[2] are the rotated x axis times sx, and d[12] to
    // d[14] the translation. Regrouping these products could change the rounding and break the bit
    // equality with the generic path.
    float* d = m.m_Data;
    d[0] = (1.0f - 2.0f * (y * y + z * z)) * sx;
    d[1] = (2.0f * (x * y + w * z)) * sx;
    d[2] = (2.0f * (x * z - w * y)) * sx;
    d[3] = 0.0f;
    d[4] = (2.0f * (x * y - w * z)) * sy;
    d[5] = (1.0f - 2.0f * (x * x + z * z)) * sy;
    d[6] = (2.0f * (y * z + w * x)) * sy;
    d[7] = 0.0f;
    d[8] = (2.0f * (x * z + w * y)) * sz;
    d[9] = (2.0f * (y * z - w * x)) * sz;
    d[10] = (1.0f - 2.0f * (x * x + y * y)) * sz;
    d[11] = 0.0f;
    d[12] = trs.t.x;
    d[13] = trs.t.y;
    d[14] = trs.t.z;
    d[15] = 1.0f;
}
} // namespace

Matrix4x4f GetLocalToWorldMatrix(const TransformHierarchy& hierarchy, int32_t index)
{
    const TransformTRS* trs = hierarchy.localTransforms;
    const int32_t* parents = hierarchy.parentIndices;
    Matrix4x4f m;
    ComposeLevelMatrix(trs[index], m);
    for (int32_t a = parents[index]; a != -1; a = parents[a])
    {
        Matrix4x4f level;
        ComposeLevelMatrix(trs[a], level);
        // The ancestor goes on the left because its transformation is applied after those already
        // accumulated.
        m = level.Multiply(m);
    }
    return m;
}

Matrix4x4f GetWorldToLocalMatrix(const TransformHierarchy& hierarchy, int32_t index)
{
    const TransformTRS* trs = hierarchy.localTransforms;
    const int32_t* parents = hierarchy.parentIndices;
    Matrix4x4f m;
    m.SetIdentity();
    for (int32_t a = index; a != -1; a = parents[a])
    {
        // Solving p' = M p + t for p gives inv(M) p' - inv(M) t, hence the negated translation.
        // With scale 2 and t.x = 6 the level holds 0.5 and -3, so x = 10 goes to 2.
        const Matrix3x3f inverse = InverseLocalRotationScale(trs[a]);
        m.Multiply(ToMatrix4(inverse, -inverse.MultiplyVector3(trs[a].t)));
    }
    // The last row of an affine matrix is written exactly instead of being left to the accumulated
    // sums.
    m.Get(3, 0) = 0.0f;
    m.Get(3, 1) = 0.0f;
    m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

// Leaves scale out of the axes, yet ancestor scales still count: they shift the world position,
// and their signs mirror the world rotation.
Matrix4x4f GetLocalToWorldMatrixNoScale(const TransformHierarchy& hierarchy, int32_t index)
{
    Vector3f position;
    Quaternionf rotation;
    GetWorldPositionAndRotation(hierarchy, index, position, rotation);
    return ToMatrix4(RotationMatrix(rotation), position);
}

Matrix4x4f GetWorldToLocalMatrixNoScale(const TransformHierarchy& hierarchy, int32_t index)
{
    Vector3f position;
    Quaternionf rotation;
    GetWorldPositionAndRotation(hierarchy, index, position, rotation);
    Matrix3x3f inverse = RotationMatrix(rotation);
    // For a pure rotation the transpose is the inverse, so no general matrix inversion is needed.
    inverse.Transpose();
    return ToMatrix4(inverse, -inverse.MultiplyVector3(position));
}

Vector3f TransformPointInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& point)
{
    Vector3f v = point;
    for (int32_t a = index; a != -1; a = hierarchy.parentIndices[a])
        v = TransformByLevel(hierarchy.localTransforms[a], v);
    return v;
}

// Applies rotations and the signs of the ancestors' scales but not their magnitudes, so unit
// rotations preserve the length. A parent scale of (-2, 1, 1) without rotation turns (1, 0, 0)
// into (-1, 0, 0), not (-2, 0, 0). The element's own scale is ignored, sign included.
Vector3f TransformDirectionInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& direction)
{
    const TransformTRS* trs = hierarchy.localTransforms;
    Vector3f v = Rotate(trs[index].q, direction);
    for (int32_t a = hierarchy.parentIndices[index]; a != -1; a = hierarchy.parentIndices[a])
    {
        for (int axis = 0; axis < 3; ++axis)
            if (trs[a].s[axis] < 0.0f)
                v[axis] = -v[axis];
        v = Rotate(trs[a].q, v);
    }
    return v;
}

Vector3f InverseTransformPointInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& point)
{
    Vector3f p = point;
    // The root was the last level applied on the way to world space, so it has to be the first one
    // undone.
    RootFirstChain(hierarchy, index)
        .ForEach([&](int32_t a) { p = InverseTransformByLevel(hierarchy.localTransforms[a], p); });
    return p;
}

// Like the point version but without subtracting translations: the result depends on rotation and
// scale along the path, and its length changes with the inverse scales.
Vector3f InverseTransformVectorInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& vector)
{
    Vector3f v = vector;
    RootFirstChain(hierarchy, index)
        .ForEach(
            [&](int32_t a)
            {
                const TransformTRS& trs = hierarchy.localTransforms[a];
                v = Scale(InverseScale(trs.s), Rotate(Conjugate(trs.q), v));
            });
    return v;
}

// Inverts the step of GetWorldRotation at each level: first the ancestor's rotation is taken off,
// then its mirroring. The level at index is included, so a caller wanting a local rotation passes
// the parent's index.
Quaternionf InverseTransformRotationInHierarchy(const TransformHierarchy& hierarchy, int32_t index,
                                                const Quaternionf& rotation)
{
    Quaternionf q = rotation;
    RootFirstChain(hierarchy, index)
        .ForEach(
            [&](int32_t a)
            {
                const TransformTRS& trs = hierarchy.localTransforms[a];
                q = Mirror(Conjugate(trs.q) * q, trs.s);
            });
    return q;
}

// An odd number of negative components is always reported as non-uniform plus odd negative, even
// for (-1, -1, -1), which gives 2 | 4 = 6. Two negatives, as in (-1, -1, 1), give plain
// non-uniform because the components differ. (2, 2, 2) is uniform and (1, 1, 1) counts as no
// scale.
uint32_t ClassifyTransformScale(const Vector3f& scale)
{
    const bool odd = std::signbit(scale.x) ^ std::signbit(scale.y) ^ std::signbit(scale.z);
    const float eps = kTransformTypeTolerance;
    if (std::fabs(scale.x - scale.y) > eps || std::fabs(scale.y - scale.z) > eps ||
        std::fabs(scale.z - scale.x) > eps || odd)
        return odd ? (kNonUniformScaleTransform | kOddNegativeScaleTransform) : kNonUniformScaleTransform;
    // One component close to 1 suffices, since the test above has already established that the
    // three lie within the tolerance of each other.
    if (std::fabs(scale.x - 1.0f) <= eps || std::fabs(scale.y - 1.0f) <= eps || std::fabs(scale.z - 1.0f) <= eps)
        return kNoScaleTransform;
    return kUniformScaleTransform;
}

// Has to run after each change of the local scale, because GetWorldTransformType reads the stored
// classification and not the scale itself.
void ComputeTransformType(TransformHierarchy& hierarchy, int32_t index)
{
    hierarchy.transformTypes[index] = ClassifyTransformScale(hierarchy.localTransforms[index].s);
}

uint32_t GetWorldTransformType(const TransformHierarchy& hierarchy, int32_t index)
{
    uint32_t type = hierarchy.transformTypes[index];
    for (int32_t a = hierarchy.parentIndices[index]; a != -1; a = hierarchy.parentIndices[a])
    {
        const uint32_t b = hierarchy.transformTypes[a];
        // The odd-negative bit is a parity and combines by exclusive or, so two mirrored levels
        // cancel; the other bits accumulate. Types 6 and 6 give 2.
        type = ((type ^ b) & kOddNegativeScaleTransform) | ((type | b) & ~kOddNegativeScaleTransform);
    }
    // A uniform level combined with a non-uniform one leaves both bits set (3); non-uniform takes
    // precedence, giving 2.
    if ((type & kNonUniformScaleTransform) != 0)
        type &= ~kUniformScaleTransform;
    return type;
}

// Converts both values in one root-to-parent pass. The position has its own inverse step and does
// not depend on the rotation being converted, so the two can share the loop.
void TransformHierarchy::InverseTransformPositionAndRotation(const TransformHierarchy& hierarchy, int32_t parentIndex,
                                                             Vector3f& position, Quaternionf& rotation)
{
    RootFirstChain(hierarchy, parentIndex)
        .ForEach(
            [&](int32_t a)
            {
                const TransformTRS& trs = hierarchy.localTransforms[a];
                position = InverseTransformByLevel(trs, position);
                rotation = Mirror(Conjugate(trs.q) * rotation, trs.s);
            });
}

// Position and rotation are brought into the parent's space and stored first; the local scale is
// then solved from the wanted matrix, in the form GetWorldRotationAndScale returns. Systems are
// marked, but no message is sent and nothing is queued here.
void TransformHierarchy::SetWorldPositionRotationAndScaleMatrix(TransformHierarchy& hierarchy, int32_t index,
                                                                const Vector3f& worldPosition,
                                                                const Quaternionf& worldRotation,
                                                                const Matrix3x3f& worldRotationAndScale)
{
    Vector3f position = worldPosition;
    Quaternionf rotation = worldRotation;
    const int32_t parent = hierarchy.parentIndices[index];
    if (parent != -1)
        InverseTransformPositionAndRotation(hierarchy, parent, position, rotation);
    rotation = NormalizeRotation(rotation);

    TransformTRS& trs = hierarchy.localTransforms[index];
    const bool rotationChanged = Differs(trs.q, rotation);
    trs.t = position;
    trs.tPadding = 0.0f;
    trs.q = rotation;

    // The element's world rotation-scale with a unit local scale, inverted
    // level by level: its product with the wanted matrix leaves the local
    // scale on the diagonal.
    Matrix3x3f inverse = RotationMatrix(rotation);
    inverse.Transpose();
    // Going up from the parent and multiplying on the right yields the inverse of the
    // root-to-parent product.
    for (int32_t a = parent; a != -1; a = hierarchy.parentIndices[a])
        inverse = inverse * InverseLocalRotationScale(hierarchy.localTransforms[a]);
    // Reads the rotation stored just above, so trs.q must be written before this line. The factor
    // restores the world rotation that the wanted matrix lacks.
    inverse = inverse * RotationMatrix(GetWorldRotation(hierarchy, index));
    const Matrix3x3f local = inverse * worldRotationAndScale;
    // Without rotations, a parent scale of 2 and a wanted world scale of 6 give 0.5 * 6 = 3.
    // Off-diagonal terms are dropped, as a TRS cannot hold shear.
    const Vector3f scale(local.Get(0, 0), local.Get(1, 1), local.Get(2, 2));
    const bool scaleChanged = Differs(trs.s, scale);
    trs.s = scale;
    trs.sPadding = 0.0f;

    // Position interest is marked without comparing the old position. A scale change also reaches
    // the rotation systems, since a changed sign mirrors the descendants.
    uint32_t mask = hierarchy.systemsInterestedInPosition;
    if (rotationChanged || scaleChanged)
        mask |= hierarchy.systemsInterestedInRotation;
    if (scaleChanged)
    {
        mask |= hierarchy.systemsInterestedInScale;
        ComputeTransformType(hierarchy, index);
    }
    MarkSubtreeChanged(hierarchy, index, mask);
}

// ---------------------------------------------------------------------------
// Transform: reads

TransformHierarchy& Transform::EnsuredHierarchy()
{
    // Must precede the dereference, and it is why even the plain getters are not const.
    EnsureHierarchy();
    return *m_Hierarchy;
}

Vector3f Transform::GetLocalPosition()
{
    return EnsuredHierarchy().localTransforms[m_HierarchyIndex].t;
}

Quaternionf Transform::GetLocalRotation()
{
    return EnsuredHierarchy().localTransforms[m_HierarchyIndex].q;
}

Vector3f Transform::GetLocalScale()
{
    return EnsuredHierarchy().localTransforms[m_HierarchyIndex].s;
}

Vector3f Transform::GetPosition()
{
    return GetWorldPosition(EnsuredHierarchy(), m_HierarchyIndex);
}

Quaternionf Transform::GetRotation()
{
    return GetWorldRotation(EnsuredHierarchy(), m_HierarchyIndex);
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation)
{
    GetWorldPositionAndRotation(EnsuredHierarchy(), m_HierarchyIndex, position, rotation);
}

Matrix3x3f Transform::GetWorldRotationAndScale()
{
    // The leading :: selects the free function; the bare name would find this member instead.
    return ::GetWorldRotationAndScale(EnsuredHierarchy(), m_HierarchyIndex);
}

Vector3f Transform::GetWorldScaleLossy()
{
    return ::GetWorldScaleLossy(EnsuredHierarchy(), m_HierarchyIndex);
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    return ::GetLocalToWorldMatrix(EnsuredHierarchy(), m_HierarchyIndex);
}

Matrix4x4f Transform::GetWorldToLocalMatrix()
{
    return ::GetWorldToLocalMatrix(EnsuredHierarchy(), m_HierarchyIndex);
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale()
{
    return ::GetLocalToWorldMatrixNoScale(EnsuredHierarchy(), m_HierarchyIndex);
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale()
{
    return ::GetWorldToLocalMatrixNoScale(EnsuredHierarchy(), m_HierarchyIndex);
}

Vector3f Transform::TransformPoint(const Vector3f& point)
{
    return TransformPointInHierarchy(EnsuredHierarchy(), m_HierarchyIndex, point);
}

Vector3f Transform::TransformDirection(const Vector3f& direction)
{
    return TransformDirectionInHierarchy(EnsuredHierarchy(), m_HierarchyIndex, direction);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point)
{
    return InverseTransformPointInHierarchy(EnsuredHierarchy(), m_HierarchyIndex, point);
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector)
{
    return InverseTransformVectorInHierarchy(EnsuredHierarchy(), m_HierarchyIndex, vector);
}

uint32_t Transform::GetWorldTransformType()
{
    return ::GetWorldTransformType(EnsuredHierarchy(), m_HierarchyIndex);
}

// ---------------------------------------------------------------------------
// Transform: setters. Only a value that differs (exactly, after
// normalisation) marks, announces and queues.

void Transform::ApplyLocalPosition(const Vector3f& position, uint32_t announce, uint32_t pending)
{
    TransformHierarchy& hierarchy = EnsuredHierarchy();
    TransformTRS& trs = hierarchy.localTransforms[m_HierarchyIndex];
    // Compared before the store, as the old value is gone afterwards.
    const bool changed = Differs(trs.t, position);
    trs.t = position;
    trs.tPadding = 0.0f;
    if (!changed)
        return;
    MarkSubtreeChanged(hierarchy, m_HierarchyIndex, hierarchy.systemsInterestedInPosition);
    // The whole subtree is marked for the systems, but the pending flag goes to this element
    // alone. The value must fit in eight bits.
    hierarchy.pendingChangeFlags[m_HierarchyIndex] |= static_cast<uint8_t>(pending);
    if (announce != 0)
    {
        // Sent after the store and the marking, so a receiver that reads the transform already
        // sees the new position.
        SendTransformChangedMessages(hierarchy, m_HierarchyIndex, announce);
        Queue(hierarchy);
    }
}

void Transform::ApplyLocalRotation(const Quaternionf& rotation, uint32_t announce, uint32_t pending)
{
    TransformHierarchy& hierarchy = EnsuredHierarchy();
    TransformTRS& trs = hierarchy.localTransforms[m_HierarchyIndex];
    // Normalised before comparing, so a rescaled version of the stored rotation need not count as
    // a change. The opposite quaternion -q describes the same rotation but does count as one.
    const Quaternionf normalized = NormalizeRotation(rotation);
    const bool changed = Differs(trs.q, normalized);
    trs.q = normalized;
    if (!changed)
        return;
    // Turning an element swings its descendants around it, so position systems are marked along
    // with rotation systems.
    MarkSubtreeChanged(hierarchy, m_HierarchyIndex,
                       hierarchy.systemsInterestedInPosition | hierarchy.systemsInterestedInRotation);
    hierarchy.pendingChangeFlags[m_HierarchyIndex] |= static_cast<uint8_t>(pending);
    if (announce != 0)
    {
        SendTransformChangedMessages(hierarchy, m_HierarchyIndex, announce);
        Queue(hierarchy);
    }
}

void Transform::ApplyLocalScale(const Vector3f& scale, uint32_t announce, uint32_t pending)
{
    TransformHierarchy& hierarchy = EnsuredHierarchy();
    TransformTRS& trs = hierarchy.localTransforms[m_HierarchyIndex];
    const bool changed = Differs(trs.s, scale);
    trs.s = scale;
    trs.sPadding = 0.0f;
    if (!changed)
        return;
    // Refreshed before marking and messages, so that whoever reacts finds a classification
    // matching the new scale.
    ComputeTransformType(hierarchy, m_HierarchyIndex);
    MarkSubtreeChanged(hierarchy, m_HierarchyIndex, AllInterest(hierarchy));
    hierarchy.pendingChangeFlags[m_HierarchyIndex] |= static_cast<uint8_t>(pending);
    if (announce != 0)
    {
        SendTransformChangedMessages(hierarchy, m_HierarchyIndex, announce);
        Queue(hierarchy);
    }
}

// Converts both world values in one walk and raises a single notification. With announce false the
// interested systems are still marked, but no message goes out, nothing is queued and no pending
// flag is set.
void Transform::ApplyPositionAndRotation(const Vector3f& worldPosition, const Quaternionf& worldRotation, bool announce)
{
    TransformHierarchy& hierarchy = EnsuredHierarchy();
    Vector3f position = worldPosition;
    Quaternionf rotation = worldRotation;
    const int32_t parent = hierarchy.parentIndices[m_HierarchyIndex];
    // A root has no parent space, so its world values are stored as local ones.
    if (parent != -1)
        TransformHierarchy::InverseTransformPositionAndRotation(hierarchy, parent, position, rotation);
    rotation = NormalizeRotation(rotation);

    TransformTRS& trs = hierarchy.localTransforms[m_HierarchyIndex];
    const bool positionChanged = Differs(trs.t, position);
    const bool rotationChanged = Differs(trs.q, rotation);
    trs.t = position;
    trs.tPadding = 0.0f;
    trs.q = rotation;
    if (!positionChanged && !rotationChanged)
        return;
    // Needed even if the rotation alone changed, because the descendants' positions follow it.
    uint32_t mask = hierarchy.systemsInterestedInPosition;
    if (rotationChanged)
        mask |= hierarchy.systemsInterestedInRotation;
    MarkSubtreeChanged(hierarchy, m_HierarchyIndex, mask);
    if (announce)
    {
        SendTransformChangedMessages(hierarchy, m_HierarchyIndex, kPositionChanged | kRotationChanged);
        Queue(hierarchy);
    }
}

void Transform::SetLocalPositionAndNotify(const Vector3f& position)
{
    ApplyLocalPosition(position, kPositionChanged, 0);
}

void Transform::SetLocalRotationAndNotify(const Quaternionf& rotation)
{
    ApplyLocalRotation(rotation, kRotationChanged, 0);
}

void Transform::SetLocalScaleAndNotify(const Vector3f& scale)
{
    // The position and rotation flags go along because a new scale can alter both in the
    // descendants.
    ApplyLocalScale(scale, kPositionChanged | kRotationChanged | kScaleChanged, 0);
}

// The quiet variant: systems are marked and the change stays in the element's pending flags, with
// no message and no queueing. The rotation and scale versions below work the same way.
void Transform::SetLocalPosition(const Vector3f& position)
{
    ApplyLocalPosition(position, 0, kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    ApplyLocalRotation(rotation, 0, kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    ApplyLocalScale(scale, 0, kScaleChanged);
}

void Transform::SetPosition(const Vector3f& position)
{
    TransformHierarchy& hierarchy = EnsuredHierarchy();
    Vector3f local = position;
    // Element 0 is the root, whose local space is world space. Under a parent at x = 10 with scale
    // 2, a world x of 14 becomes the local 2.
    if (m_HierarchyIndex != 0)
        local = InverseTransformPointInHierarchy(hierarchy, hierarchy.parentIndices[m_HierarchyIndex], position);
    ApplyLocalPosition(local, kPositionChanged, 0);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    TransformHierarchy& hierarchy = EnsuredHierarchy();
    Quaternionf local = rotation;
    // The conversion takes the parent's index, so mirroring by the parent's scale is undone but
    // the element's own scale has no influence.
    if (m_HierarchyIndex != 0)
        local = InverseTransformRotationInHierarchy(hierarchy, hierarchy.parentIndices[m_HierarchyIndex], rotation);
    ApplyLocalRotation(local, kRotationChanged, 0);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    ApplyPositionAndRotation(position, rotation, true);
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    ApplyPositionAndRotation(position, rotation, false);
}

// Stores all three values before the one message for the whole change goes out, so a receiver does
// not see a half-updated transform.
void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformHierarchy& hierarchy = EnsuredHierarchy();
    TransformTRS& trs = hierarchy.localTransforms[m_HierarchyIndex];
    const Quaternionf normalized = NormalizeRotation(rotation);
    const bool positionChanged = Differs(trs.t, position);
    const bool rotationChanged = Differs(trs.q, normalized);
    trs.t = position;
    trs.tPadding = 0.0f;
    trs.q = normalized;
    if (positionChanged || rotationChanged)
    {
        uint32_t mask = hierarchy.systemsInterestedInPosition;
        if (rotationChanged)
            mask |= hierarchy.systemsInterestedInRotation;
        MarkSubtreeChanged(hierarchy, m_HierarchyIndex, mask);
    }
    const bool scaleChanged = Differs(trs.s, scale);
    trs.s = scale;
    trs.sPadding = 0.0f;
    if (scaleChanged)
    {
        ComputeTransformType(hierarchy, m_HierarchyIndex);
        // Widens the marking above to the scale systems, and to the rotation systems if the
        // rotation itself had stayed the same.
        MarkSubtreeChanged(hierarchy, m_HierarchyIndex, AllInterest(hierarchy));
        SendTransformChangedMessages(hierarchy, m_HierarchyIndex, kPositionChanged | kRotationChanged | kScaleChanged);
    }
    else if (positionChanged || rotationChanged)
        SendTransformChangedMessages(hierarchy, m_HierarchyIndex, kPositionChanged | kRotationChanged);
    else
        return;
    // Reached only after a real change; equal values have returned above without marking, message
    // or queueing.
    Queue(hierarchy);
}
