/*
 * Finds the time of impact by conservative advancement. s2TimeOfImpact measures the distance at
 * t1, turns the resulting simplex into a separating axis with s2SeparationFunction, and moves t1
 * forward to a time at which the separation along that axis has shrunk to the target. It then
 * measures again and builds a new axis, since the closest features may have changed. The search
 * ends when the distance reaches the target, the shapes overlap, the axis shows them apart at the
 * interval's end, the root cannot be bracketed or the iterations run out.
 */
#include "Runtime/Physics2D/Solver/s2TimeOfImpact.h"

#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

namespace
{
constexpr int32_t kMaxIterations = 20;
constexpr int32_t kMaxRootIterations = 50;
// Each round settles one pair of deepest points, so the vertex limit of a polygon bounds the
// rounds.
constexpr int32_t kMaxPushBackIterations = s2_maxPolygonVertices;

// The separation of the two proxies along the axis that the last simplex
// found, as a function of time.
struct s2SeparationFunction
{
    enum Type : int32_t
    {
        e_points = 0,
        e_faceA = 1,
        e_faceB = 2
    };

    // One simplex point pair gives a world-space axis that stays fixed over time. Two pairs give a
    // face normal, kept in the local frame of the shape that owns the face so that it turns with
    // the body. The cache must come from a distance query at t1 that found the shapes apart;
    // otherwise the axis between the points could have no length.
    void Initialize(const s2SimplexCache* cache, const s2DistanceProxy* proxyA, const s2Sweep& sweepA,
                    const s2DistanceProxy* proxyB, const s2Sweep& sweepB, float t1)
    {
        m_proxyA = proxyA;
        m_proxyB = proxyB;
        m_sweepA = sweepA;
        m_sweepB = sweepB;

        s2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t1);
        m_sweepB.GetTransform(&xfB, t1);

        if (cache->count == 1)
        {
            m_type = e_points;
            const s2Vec2 pointA = s2Mul(xfA, m_proxyA->GetVertex(cache->indexA[0]));
            const s2Vec2 pointB = s2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
            m_axis = pointB - pointA;
            m_axis.Normalize();
            return;
        }

        if (cache->indexA[0] == cache->indexA[1])
        {
            // Two points on B: B's face against A's point.
            m_type = e_faceB;
            const s2Vec2 localPointB1 = m_proxyB->GetVertex(cache->indexB[0]);
            const s2Vec2 localPointB2 = m_proxyB->GetVertex(cache->indexB[1]);
            // The cross product turns the edge by a right angle. Which side it points to depends
            // on the vertex order, so the test below flips it towards A's point, making the
            // separation at t1 non-negative.
            m_axis = s2Cross(localPointB2 - localPointB1, 1.0f);
            m_axis.Normalize();
            const s2Vec2 normal = s2Mul(xfB.q, m_axis);
            m_localPoint = 0.5f * (localPointB1 + localPointB2);
            const s2Vec2 pointB = s2Mul(xfB, m_localPoint);
            const s2Vec2 pointA = s2Mul(xfA, m_proxyA->GetVertex(cache->indexA[0]));
            if (s2Dot(pointA - pointB, normal) < 0.0f)
                m_axis = -m_axis;
            return;
        }

        // Two points on A: A's face against B's point.
        m_type = e_faceA;
        const s2Vec2 localPointA1 = m_proxyA->GetVertex(cache->indexA[0]);
        const s2Vec2 localPointA2 = m_proxyA->GetVertex(cache->indexA[1]);
        m_axis = s2Cross(localPointA2 - localPointA1, 1.0f);
        m_axis.Normalize();
        const s2Vec2 normal = s2Mul(xfA.q, m_axis);
        m_localPoint = 0.5f * (localPointA1 + localPointA2);
        const s2Vec2 pointA = s2Mul(xfA, m_localPoint);
        const s2Vec2 pointB = s2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
        // The normal must point from A's face towards B, or a gap would read as a penetration.
        if (s2Dot(pointB - pointA, normal) < 0.0f)
            m_axis = -m_axis;
    }

    // The deepest points along the axis at time t and their separation.
    float FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const
    {
        s2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);

        // For a face type the owner's index is -1, because m_localPoint stands for that side and
        // Separation does not read the index. The other shape is searched against the normal,
        // which finds its vertex deepest towards the face.
        switch (m_type)
        {
        case e_points:
            *indexA = m_proxyA->GetSupport(s2MulT(xfA.q, m_axis));
            *indexB = m_proxyB->GetSupport(s2MulT(xfB.q, -m_axis));
            break;
        case e_faceA:
            *indexA = -1;
            *indexB = m_proxyB->GetSupport(s2MulT(xfB.q, -s2Mul(xfA.q, m_axis)));
            break;
        case e_faceB:
            *indexB = -1;
            *indexA = m_proxyA->GetSupport(s2MulT(xfA.q, -s2Mul(xfB.q, m_axis)));
            break;
        default:
            *indexA = -1;
            *indexB = -1;
            break;
        }
        return Separation(*indexA, *indexB, xfA, xfB);
    }

    // The separation of the given points at time t.
    float Evaluate(int32_t indexA, int32_t indexB, float t) const
    {
        s2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        return Separation(indexA, indexB, xfA, xfB);
    }

    // A positive result is a gap along the axis, a negative one a penetration. The radii are not
    // subtracted here; the caller's target accounts for them.
    float Separation(int32_t indexA, int32_t indexB, const s2Transform& xfA, const s2Transform& xfB) const
    {
        switch (m_type)
        {
        case e_points:
        {
            const s2Vec2 pointA = s2Mul(xfA, m_proxyA->GetVertex(indexA));
            const s2Vec2 pointB = s2Mul(xfB, m_proxyB->GetVertex(indexB));
            return s2Dot(pointB - pointA, m_axis);
        }
        case e_faceA:
        {
            const s2Vec2 normal = s2Mul(xfA.q, m_axis);
            const s2Vec2 pointA = s2Mul(xfA, m_localPoint);
            const s2Vec2 pointB = s2Mul(xfB, m_proxyB->GetVertex(indexB));
            return s2Dot(pointB - pointA, normal);
        }
        case e_faceB:
        {
            const s2Vec2 normal = s2Mul(xfB.q, m_axis);
            const s2Vec2 pointB = s2Mul(xfB, m_localPoint);
            const s2Vec2 pointA = s2Mul(xfA, m_proxyA->GetVertex(indexA));
            return s2Dot(pointA - pointB, normal);
        }
        default:
            return 0.0f;
        }
    }

    const s2DistanceProxy* m_proxyA = nullptr;
    const s2DistanceProxy* m_proxyB = nullptr;
    s2Sweep m_sweepA;
    s2Sweep m_sweepB;
    Type m_type = e_points;
    // The middle of the reference face in its owner's local frame; not used by e_points.
    s2Vec2 m_localPoint;
    // Of unit length: in world space for e_points, in the face owner's local frame otherwise.
    s2Vec2 m_axis;
};
} // namespace

void s2TimeOfImpact(s2TOIOutput* output, const s2TOIInput& input)
{
    output->state = s2TOIOutput::e_unknown;
    output->t = input.tMax;

    const s2DistanceProxy* proxyA = &input.proxyA;
    const s2DistanceProxy* proxyB = &input.proxyB;

    // Large angles lose precision; only the angle modulo 2 pi matters.
    s2Sweep sweepA = input.sweepA;
    s2Sweep sweepB = input.sweepB;
    sweepA.Normalize();
    sweepB.Normalize();

    const float tMax = input.tMax;
    const float totalRadius = proxyA->m_radius + proxyB->m_radius;
    // The target lies below the sum of the radii where that sum allows, so the rounded skins
    // overlap a little at the reported time. Two radii of 0.5 give 1 - 0.015 = 0.985; two of 0.01
    // give 0.005, which is also the lower bound. The tolerance is 0.00125.
    const float target = s2Max(s2_linearSlop, totalRadius - 3.0f * s2_linearSlop);
    const float tolerance = 0.25f * s2_linearSlop;

    float t1 = 0.0f;
    s2SimplexCache cache;
    // The first query has no simplex to start from; later ones reuse the one left here.
    cache.count = 0;

    s2DistanceInput distanceInput;
    distanceInput.proxyA = input.proxyA;
    distanceInput.proxyB = input.proxyB;
    distanceInput.useRadii = false;

    for (int32_t iteration = 0;;)
    {
        s2Transform xfA, xfB;
        sweepA.GetTransform(&xfA, t1);
        sweepB.GetTransform(&xfB, t1);

        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        s2DistanceOutput distanceOutput;
        s2Distance(&distanceOutput, &cache, distanceInput);

        // Overlapping cores leave no axis to advance along. The time is reported as 0 even if t1
        // has already moved.
        if (distanceOutput.distance <= 0.0f)
        {
            output->state = s2TOIOutput::e_overlapped;
            output->t = 0.0f;
            return;
        }
        if (distanceOutput.distance < target + tolerance)
        {
            output->state = s2TOIOutput::e_touching;
            output->t = t1;
            return;
        }

        s2SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);

        // Push the end of the interval back until it is no deeper than the
        // target.
        float t2 = tMax;
        // If the rounds run out without reaching the target, t1 stays where it is and the outer
        // loop tries again with a fresh simplex.
        for (int32_t pushBackIteration = 0; pushBackIteration < kMaxPushBackIterations; ++pushBackIteration)
        {
            int32_t indexA, indexB;
            float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);

            if (s2 > target + tolerance)
            {
                output->state = s2TOIOutput::e_separated;
                output->t = tMax;
                return;
            }
            if (s2 > target - tolerance)
            {
                // The interval's end is close enough: advance to it.
                t1 = t2;
                break;
            }

            // Root finding needs this pair above the target at t1 and below it at t2. The checks
            // that follow leave the loop when the start is already below or at the target.
            float s1 = fcn.Evaluate(indexA, indexB, t1);
            if (s1 < target - tolerance)
            {
                output->state = s2TOIOutput::e_failed;
                output->t = t1;
                return;
            }
            if (s1 <= target + tolerance)
            {
                output->state = s2TOIOutput::e_touching;
                output->t = t1;
                return;
            }

            // Bisection and secant steps in turn on [t1, t2].
            float a1 = t1;
            float a2 = t2;
            for (int32_t rootIteration = 0; rootIteration < kMaxRootIterations; ++rootIteration)
            {
                float t;
                // Even rounds halve the interval, which guarantees progress; odd rounds use the
                // secant, which closes in faster on a nearly straight curve. With a1 = 0, a2 = 1,
                // s1 = 0.045, s2 = -0.155 and a target of 0.005, the secant gives t = -0.04 / -0.2
                // = 0.2.
                if (rootIteration & 1)
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                else
                    t = 0.5f * (a1 + a2);

                const float s = fcn.Evaluate(indexA, indexB, t);
                // This pair now meets the target at t2. The next push-back round searches all
                // vertices at that time, as another pair may be deeper there.
                if (std::fabs(s - target) < tolerance)
                {
                    t2 = t;
                    break;
                }
                // Keeps s1 above the target and s2 at or below it, so the root stays enclosed and
                // the secant's divisor never becomes zero.
                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }
            }
        }

        ++iteration;
        if (iteration == kMaxIterations)
        {
            output->state = s2TOIOutput::e_failed;
            output->t = t1;
            return;
        }
    }
}
