/*
 * Reads joint rotations as values about the joint's own axes, builds rotations from such values,
 * and stretches, bends and turns three-joint limbs towards a goal or hint. The limb functions take
 * positions from the global pose and leave their result in the local one, refreshing just the
 * parts of the chain they need. Global transforms below a changed joint can therefore be out of
 * date on return, and must be rebuilt before they are read. Limbs with no length or no bend axis
 * skip the step concerned instead of dividing by zero.
 */
#include "Runtime/Animation/Kinova/JointAxes.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kinova
{
using namespace math;

namespace
{
// Just under π/2, so that no half angle has an infinite tangent.
constexpr float kMaxHalfAngle = 1.5707954f;
// The single-precision value one step below the float nearest to 0.999996:
// from here on the Euler pitch is treated as gimbal lock.
constexpr float kGimbalThreshold = 0.99999595f;

// Null when the node's index is -1, meaning a joint without axes; callers must handle that. Other
// bad indices are caught by the asserts alone.
const JointAxes* AxesOf(const Skeleton* skeleton, int32_t node)
{
    assert(node >= 0 && uint32_t(node) < skeleton->m_Count);
    const int32_t index = skeleton->m_Node.Get()[node].axesIndex;
    if (index == -1)
        return nullptr;
    assert(index >= 0 && uint32_t(index) < skeleton->m_AxesCount);
    return skeleton->m_AxesArray.Get() + index;
}

// Each side is scaled by its own limit, so the limit itself becomes -1 or 1. With limits -0.5 and
// 1, -0.25 gives -0.5 and 0.5 gives 0.5. Nothing is clamped, so angles past a limit exceed 1. A
// limit of 0 gives 0, and one on the wrong side of zero passes the angle through.
float NormalizeToLimit(float a, float limitMin, float limitMax)
{
    if (a < 0.0f)
        return limitMin < 0.0f ? a / std::fabs(limitMin) : (limitMin > 0.0f ? a : 0.0f);
    return limitMax > 0.0f ? a / limitMax : (limitMax < 0.0f ? a : 0.0f);
}

// Undoes NormalizeToLimit, except that a side whose limit is 0 stays 0.
float ProjectFromLimit(float v, float limitMin, float limitMax)
{
    if (v < 0.0f)
        return limitMin < 0.0f ? v * std::fabs(limitMin) : (limitMin > 0.0f ? v : 0.0f);
    return limitMax > 0.0f ? v * limitMax : (limitMax < 0.0f ? v : 0.0f);
}

float4 NormalizeToLimits(const float4& angles, const JointAxes& axes)
{
    return float4(NormalizeToLimit(angles.x, axes.m_LimitMin.x, axes.m_LimitMax.x),
                  NormalizeToLimit(angles.y, axes.m_LimitMin.y, axes.m_LimitMax.y),
                  NormalizeToLimit(angles.z, axes.m_LimitMin.z, axes.m_LimitMax.z), 0.0f);
}

float FlipBySign(float value, float sign)
{
    return sign < 0.0f ? -value : value;
}

// The tangent of half the projected angle: wrapped into [-π, π) and
// clamped short of a quarter turn.
float HalfTangent(float v, float limitMin, float limitMax, float sign)
{
    const float a = ProjectFromLimit(v, limitMin, limitMax);
    const float magnitude = std::fabs(a) + kPi;
    // For example an angle of 4 gives magnitude 7.1416, which leaves 0.8584 after a full turn and
    // wraps to -2.2832. Working on the magnitude and restoring the sign treats both directions
    // alike.
    float wrapped = (magnitude - 2.0f * kPi * std::trunc(magnitude / (2.0f * kPi))) - kPi;
    if (a < 0.0f)
        wrapped = -wrapped;
    const float half = std::clamp(0.5f * wrapped, -kMaxHalfAngle, kMaxHalfAngle);
    // The tangent is odd, so flipping its sign is the same as flipping the angle's.
    return FlipBySign(std::tan(half), sign);
}

// The shortest turn taking direction from onto direction to, unnormalised:
// (from × to, from·to + |from|·|to|). False when it has no direction (the
// two opposite, or one of zero length): the caller then makes no turn.
bool ShortestArc(const float4& from, const float4& to, float4& arc)
{
    const float4 axis = cross(from, to);
    arc = float4(axis.x, axis.y, axis.z, dot(from, to) + std::sqrt(dot(from, from) * dot(to, to)));
    return dot4(arc, arc) >= FLT_MIN;
}

float4 Position(const SkeletonPose* pose, int32_t node)
{
    const float4& t = pose->m_X.Get()[node].t;
    return float4(t.x, t.y, t.z, 0.0f);
}

// The weighted blend from a towards b along the shorter way, normalised.
float4 BlendTowards(const float4& a, const float4& b, float weight)
{
    // q and -q are the same rotation; taking the one on a's side keeps the blend from going the
    // long way round. Weight 0 gives a, weight 1 gives b up to sign.
    const float4 target = dot4(a, b) < 0.0f ? -b : b;
    return normalize(a + (target - a) * weight);
}
} // namespace

float4 RotationToAxes(const Skeleton* skeleton, const SkeletonPose* local, int32_t node)
{
    const float4& q = local->m_X.Get()[node].q;
    const JointAxes* axes = AxesOf(skeleton, node);
    // Without axes the values are half-angle tangents, the form AxesToRotation takes for such a
    // joint.
    if (axes == nullptr)
        return qtan(q);

    // Takes off the frames that AxesToRotation puts on, leaving the turn about the joint's own
    // axes.
    const float4 r = normalize(qmul(qmul(conj(axes->m_PreRotation), q), axes->m_PostRotation));
    if (axes->m_Type == kAxesEuler)
    {
        // s is minus the sine of the y angle. Near ±1 the x and z turns share one axis and can no
        // longer be told apart.
        const float s = 2.0f * (r.x * r.z - r.w * r.y);
        float4 angles;
        if (s * s < kGimbalThreshold)
        {
            angles.x = polyAtan2(2.0f * (r.y * r.z + r.w * r.x), r.w * r.w - r.x * r.x - r.y * r.y + r.z * r.z);
            angles.y = -polyAsin(s);
            angles.z = polyAtan2(2.0f * (r.x * r.y + r.w * r.z), r.w * r.w + r.x * r.x - r.y * r.y - r.z * r.z);
        }
        else
        {
            // In gimbal lock the whole remaining turn goes to x, and z is set to 0. The common
            // factor 4·yz cancels in the arctangent, which leaves twice the angle whose tangent is
            // x/w.
            const float yz = r.y * r.y + r.z * r.z;
            angles.x = polyAtan2(8.0f * r.x * r.w * yz, 4.0f * yz * (r.w * r.w - r.x * r.x));
            // Rounding can push s just past 1, outside the arcsine's domain.
            angles.y = -polyAsin(std::clamp(s, -1.0f, 1.0f));
            angles.z = 0.0f;
        }
        return NormalizeToLimits(angles, *axes);
    }

    const float4 t = qtan(r);
    float4 h;
    switch (axes->m_Type)
    {
    case kAxesTwistFirst:
    {
        // Solves the twist-first product in AxesToRotation for its factors. h = (0.5, 0.2, 0.4)
        // builds t = (0.5, 0.4, 0.3); here d = 1.25 gives back (0.4 - 0.15) / 1.25 = 0.2 and (0.3
        // + 0.2) / 1.25 = 0.4. d is at least 1, so the division cannot fail.
        const float d = 1.0f + t.x * t.x;
        h = float4(t.x, (t.y - t.x * t.z) / d, (t.z + t.x * t.y) / d, 0.0f);
        break;
    }
    case kAxesSwingFirst:
    {
        // The same with opposite cross terms, because twist and swing are multiplied in the other
        // order.
        const float d = 1.0f + t.x * t.x;
        h = float4(t.x, (t.y + t.x * t.z) / d, (t.z - t.x * t.y) / d, 0.0f);
        break;
    }
    default:
        h = float4(t.x, t.y, t.z, 0.0f);
        break;
    }
    const float4 angles(2.0f * std::atan(FlipBySign(h.x, axes->m_Sign.x)),
                        2.0f * std::atan(FlipBySign(h.y, axes->m_Sign.y)),
                        2.0f * std::atan(FlipBySign(h.z, axes->m_Sign.z)), 0.0f);
    return NormalizeToLimits(angles, *axes);
}

void AxesToRotation(const Skeleton* skeleton, SkeletonPose* local, const float4* values, int32_t node)
{
    float4& q = local->m_X.Get()[node].q;
    const float4& v = *values;
    const JointAxes* axes = AxesOf(skeleton, node);
    if (axes == nullptr)
    {
        q = normalize(float4(v.x, v.y, v.z, 1.0f));
        return;
    }

    float4 t;
    if (axes->m_Type == kAxesEuler)
    {
        const float cx = polyCos(0.5f * v.x), sx = polySin(0.5f * v.x);
        const float cy = polyCos(0.5f * v.y), sy = polySin(0.5f * v.y);
        const float cz = polyCos(0.5f * v.z), sz = polySin(0.5f * v.z);
        // The product of the three half-angle rotations, x applied first, then y, then z.
        t = float4(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                   cx * cy * cz + sx * sy * sz);
    }
    else
    {
        const float4 h(HalfTangent(v.x, axes->m_LimitMin.x, axes->m_LimitMax.x, axes->m_Sign.x),
                       HalfTangent(v.y, axes->m_LimitMin.y, axes->m_LimitMax.y, axes->m_Sign.y),
                       HalfTangent(v.z, axes->m_LimitMin.z, axes->m_LimitMax.z, axes->m_Sign.z), 0.0f);
        switch (axes->m_Type)
        {
        case kAxesTwistFirst:
            // The product of a swing (0, y, z, 1) and a twist (x, 0, 0, 1), twist applied first.
            // The next case swaps the factors, which flips the sign of the cross terms. Both must
            // stay matched to the inverses in RotationToAxes.
            t = normalize(float4(h.x, h.y + h.x * h.z, h.z - h.x * h.y, 1.0f));
            break;
        case kAxesSwingFirst:
            t = normalize(float4(h.x, h.y - h.x * h.z, h.z + h.x * h.y, 1.0f));
            break;
        default:
            t = normalize(float4(h.x, h.y, h.z, 1.0f));
            break;
        }
    }
    q = normalize(qmul(qmul(axes->m_PreRotation, t), conj(axes->m_PostRotation)));
}

// Turns the rotation by the shortest arc that brings its joint x axis onto the reference's, and
// returns it. Without axes the fallback is returned and the rotation is left alone; with opposite
// axes it is also unchanged.
float4 AlignJointAxis(const Skeleton* skeleton, const float4* reference, float4* rotation, int32_t node,
                      float4 fallback)
{
    const JointAxes* axes = AxesOf(skeleton, node);
    if (axes == nullptr)
        return fallback;
    const float4 a = xAxis(normalize(qmul(*reference, axes->m_PostRotation)));
    const float4 b = xAxis(normalize(qmul(*rotation, axes->m_PostRotation)));
    float4 arc;
    if (ShortestArc(b, a, arc))
        *rotation = normalize(qmul(arc, *rotation));
    return *rotation;
}

// Lengthens both bones when the goal comes near or beyond the limb's reach. Lengths are read from
// the global pose but only local translations change, so the global pose must be refreshed
// afterwards.
void StretchLimb([[maybe_unused]] const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end,
                 const float4* goal, const float4* stretch, SkeletonPose* local, SkeletonPose* global)
{
    assert(top >= 0 && middle >= 0 && end >= 0 && uint32_t(std::max({top, middle, end})) < skeleton->m_Count);
    const float4 a = Position(global, top);
    const float4 b = Position(global, middle);
    const float4 c = Position(global, end);
    const float chain = length(b - a) + length(c - b);
    // A chain of no length has nothing to stretch.
    if (!(chain > 0.0f))
        return;
    const float h = stretch->x;
    const float ratio = length(float4(goal->x, goal->y, goal->z, 0.0f) - a) / chain;
    if (!(ratio > 1.0f - h))
        return;
    // The stretch eases in from ratio 1 - h and is full at 1 + h. With h = 0.1, ratio 1 gives u =
    // 0.5 and k = 1.025, and from 1.1 on k stays 1.1. With h = 0 the quotient is infinite, u
    // clamps to 1 and k is 1.
    const float u = std::clamp((ratio - (1.0f - h)) / (2.0f * h), 0.0f, 1.0f);
    const float k = 1.0f + h * u * u;
    xform* l = local->m_X.Get();
    l[middle].t *= k;
    l[end].t *= k;
}

// Bends the middle joint until the end is as far from the top as the goal is, then swings the top
// joint to point the end at the goal. The top's global transform must be current on entry. On
// return the answer is in the local pose.
void SolveTwoBoneLimb(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const float4* goal,
                      SkeletonPose* local, SkeletonPose* global, float weight)
{
    assert(top >= 0 && middle >= 0 && end >= 0 && uint32_t(std::max({top, middle, end})) < skeleton->m_Count);
    xform* l = local->m_X.Get();
    xform* w = global->m_X.Get();
    // The starting local rotations, kept because the weight blends from them and not from the
    // pre-bent limb.
    const float4 qa0 = l[top].q;
    const float4 qb0 = l[middle].q;

    // Pre-bend: the middle joint keeps its twist and 90% of its bend and
    // loses its y swing.
    const float4 v = RotationToAxes(skeleton, local, middle);
    const float4 bent(v.x, 0.0f, 0.9f * v.z, 0.0f);
    AxesToRotation(skeleton, local, &bent, middle);
    PoseLocalToGlobalChain(skeleton, local, global, end, middle);

    const float4 g(goal->x, goal->y, goal->z, 0.0f);
    {
        const float4 a = Position(global, top);
        const float4 b = Position(global, middle);
        const float4 c = Position(global, end);
        const float ab = length(b - a);
        const float bc = length(c - b);
        const float ac = length(c - a);
        const float ag = length(g - a);
        const float d = 2.0f * ab * bc;
        // A bone of no length has no angle to change.
        if (d > 0.0f)
        {
            const float current = polyAcos(std::clamp((ab * ab + bc * bc - ac * ac) / d, -1.0f, 1.0f));
            // The law of cosines gives the angle between the bones now and the one that fits the
            // goal's distance. With unit bones a right angle and a goal at distance 1 need 60
            // degrees, so the middle turns 30 more. A goal out of reach clamps to a straight limb.
            const float wanted = polyAcos(std::clamp((ab * ab + bc * bc - ag * ag) / d, -1.0f, 1.0f));
            const float4 n = cross(b - a, c - b);
            const float nn = dot(n, n);
            // A straight or folded limb has no bend axis: it is not bent.
            if (nn >= FLT_MIN)
            {
                const float half = 0.5f * (current - wanted);
                // rsqrt(nn) brings the bend axis to unit length along with the half-angle sine.
                const float s = polySin(half) * rsqrt(nn);
                w[middle].q = normalize(qmul(float4(n.x * s, n.y * s, n.z * s, polyCos(half)), w[middle].q));
            }
        }
    }
    PoseGlobalToLocalChain(skeleton, global, local, middle, middle);
    l[middle].q = BlendTowards(qb0, l[middle].q, weight);
    // The top's swing must start from where the weighted bend really puts the end, so the chain is
    // rebuilt first.
    PoseLocalToGlobalChain(skeleton, local, global, end, top);

    {
        const float4 a = Position(global, top);
        float4 arc;
        if (ShortestArc(Position(global, end) - a, g - a, arc))
            w[top].q = normalize(qmul(normalize(arc), w[top].q));
    }
    PoseGlobalToLocalChain(skeleton, global, local, top, top);
    // The top joint follows by 1 - (1 - w)^4.
    const float rest = polyExp2(4.0f * polyLog2(1.0f - weight));
    // At weight 0.5 the rest is 0.5^4 = 0.0625, so the top joint has already made about 94% of its
    // swing.
    l[top].q = BlendTowards(l[top].q, qa0, rest);
}

// Turns the limb about the line from top to end, so the middle joint moves towards the hint while
// the end stays in place. Only the top joint's rotation changes.
void RotateLimbToHint(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const float4* hint,
                      SkeletonPose* local, SkeletonPose* global, float weight, float threshold)
{
    assert(top >= 0 && middle >= 0 && end >= 0 && uint32_t(std::max({top, middle, end})) < skeleton->m_Count);
    const float4 a = Position(global, top);
    const float4 b = Position(global, middle);
    const float4 c = Position(global, end);
    const float4 axis = c - a;
    const float axisLength = length(axis);
    if (!(axisLength > 0.0f))
        return;
    const float4 u = axis * (1.0f / axisLength);
    const float4 toMiddle = b - a;
    const float4 toHint = float4(hint->x, hint->y, hint->z, 0.0f) - a;
    // Only the parts at right angles to the axis count, since a turn about it cannot change the
    // rest.
    const float4 pb = toMiddle - u * dot(toMiddle, u);
    const float4 ph = toHint - u * dot(toHint, u);
    const float pbLength = length(pb);
    const float phLength = length(ph);
    if (!(pbLength > 0.0f) || !(phLength > 0.0f))
        return;
    const float t = threshold * (length(toMiddle) + length(c - b));
    if (!(pbLength > t))
        return;
    // A nearly straight limb has no dependable bend direction, so the turn fades in between t and
    // 2t. With t = 0.1 and a bend of 0.15, f is 0.5. A threshold of 0 always takes the first
    // branch, which avoids dividing by t.
    const float f = pbLength > 2.0f * t ? 1.0f : 1.0f - (2.0f * t - pbLength) / t;
    const float4 turn = cross(pb, ph) * (f * weight);
    // Scaling just the vector part gives a partial turn, though not in proportion to the angle.
    // For a hint 90 degrees away a factor of 0.5 turns about 53 degrees.
    const float4 q(turn.x, turn.y, turn.z, dot(pb, ph) + std::sqrt(dot(pb, pb) * dot(ph, ph)));
    // Opposite directions leave no axis to turn about.
    if (!(dot4(q, q) >= FLT_MIN))
        return;
    xform* w = global->m_X.Get();
    w[top].q = normalize(qmul(q, w[top].q));
    PoseGlobalToLocalChain(skeleton, global, local, top, top);
}
} // namespace kinova
