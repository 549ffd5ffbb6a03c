/*
 * Keeps the spring's settings in range and hands them to the solver's distance joint. Loading and
 * consistency checks clamp the fields. CreateJoint builds the joint from them, first measuring the
 * length if asked to, while a load that changed properties writes them straight into a joint that
 * already exists.
 */
#include "Runtime/Physics2D/SpringJoint2D.h"

#include "Runtime/Physics2D/Physics2DClamp.h"
#include "Runtime/Physics2D/Solver/s2DistanceJoint.h"

namespace
{
constexpr int32_t kLoadPropertiesChanged = 0x10;
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(SpringJoint2D);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(SpringJoint2D)

SpringJoint2D::SpringJoint2D(MemLabel label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_Distance(1.0f), m_DampingRatio(0.0f), m_Frequency(1.0f),
      m_AutoConfigureDistance(true)
{
    // An inherited field, so the initialiser list can't set it.
    m_AutoConfigureConnectedAnchor = false;
}

SpringJoint2D::~SpringJoint2D() {}

void SpringJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
    m_AutoConfigureDistance = true;
    m_AutoConfigureConnectedAnchor = false;
}

void SpringJoint2D::ClampSpring()
{
    // A NaN from data, which no comparison would catch, takes the reset value.
    m_Distance = physics2d::ClampOrDefault(m_Distance, kMinDistance, kMaxDistance, 1.0f);
    m_DampingRatio = physics2d::ClampOrDefault(m_DampingRatio, 0.0f, 1.0f, 0.0f);
    m_Frequency = physics2d::ClampOrDefault(m_Frequency, 0.0f, kMaxFrequency, 1.0f);
}

void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampSpring();
}

void SpringJoint2D::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    if ((mode & kLoadPropertiesChanged) == 0)
        return;
    ClampSpring();
    // Without a solver joint the clamped values stay in the fields until CreateJoint reads them.
    // An existing joint takes the loaded distance as it is, with no new measurement.
    if (s2DistanceJoint* joint = static_cast<s2DistanceJoint*>(GetSolverJoint()))
    {
        joint->m_length = m_Distance;
        joint->m_dampingRatio = m_DampingRatio;
        joint->m_frequencyHz = m_Frequency;
    }
}

void SpringJoint2D::CreateJoint()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Id 0 means no connected body is set. A body that resolves must sit on an active object, or
    // no joint is made.
    if (GetConnectedBody().GetInstanceID() != 0)
    {
        Rigidbody2D* connected = ResolveConnectedBody();
        GameObject* connectedObject = connected != nullptr ? connected->GetGameObjectPtr() : nullptr;
        if (connected != nullptr && (connectedObject == nullptr || !connectedObject->IsActive()))
            return;
    }

    s2DistanceJointDef def;
    Vector2f localA, localB;
    CalculateAnchors(localA, localB);
    def.localAnchorA = s2Vec2(localA.x, localA.y);
    def.localAnchorB = s2Vec2(localB.x, localB.y);
    // The measured length overwrites m_Distance itself, so GetDistance reports it afterwards.
    // Coincident anchors measure 0 and get 0.005.
    if (m_AutoConfigureDistance && !m_AnchorsConfigured)
    {
        const float distance = GetAnchorDistance(localA, localB);
        m_Distance = distance < kMinDistance ? kMinDistance : (distance > kMaxDistance ? kMaxDistance : distance);
    }
    def.length = m_Distance;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateJointInWorld(def);
}
