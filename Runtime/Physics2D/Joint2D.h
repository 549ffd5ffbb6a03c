#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

class s2Body;
class s2Joint;
struct s2JointDef;

// Joins the solver body of the Rigidbody2D on its own game object (body A)
// with the connected Rigidbody2D's body, or with the manager's ground body
// when none is connected. Owns the solver joint's lifetime; a finite break
// force or torque puts it in the manager's breakable list.
class Joint2D : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(Joint2D, Behaviour)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    Joint2D(MemLabel label, ObjectCreationMode mode);
    ~Joint2D() override;
    void CleanupBeforeDestroy() override;

    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int32_t operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Instance ID of a Rigidbody2D, 0 for none.
    void SetConnectedBody(int32_t instanceID);
    const PPtr<Rigidbody2D>& GetConnectedBody() const { return m_ConnectedRigidBody; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    s2Joint* GetSolverJoint() const { return m_Joint; }
    bool AreAnchorsConfigured() const { return m_AnchorsConfigured; }
    bool IsBreakable() const { return m_BreakableNode.IsInList(); }

    void RecreateJoint();
    void DestroyJoint();
    // The world is going away with the solver joint in it.
    void ForgetJoint();

protected:
    virtual void CreateJoint() = 0;
    // Makes the solver joint from a definition whose own part is filled.
    void CreateJointInWorld(s2JointDef& def);
    // The connected Rigidbody2D, when one is set and still exists.
    Rigidbody2D* ResolveConnectedBody() const;

    bool m_AnchorsConfigured;

private:
    // Takes the joint out of the world and the breakable list; on the main
    // thread, before the object's memory goes.
    void LeaveTheWorld();
    bool m_LeftTheWorld = false;
    friend class PhysicsManager2D;

    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    bool m_EnableCollision;
    float m_BreakForce;
    float m_BreakTorque;
    s2Joint* m_Joint;
    ListNode<Joint2D> m_BreakableNode;
};

// A joint with an anchor on each body: the connected anchor can be placed
// automatically where the own anchor is when the joint is made.
class AnchoredJoint2D : public Joint2D
{
    CORVA_DECLARE_OBJECT_CLASS(AnchoredJoint2D, Joint2D)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    AnchoredJoint2D(MemLabel label, ObjectCreationMode mode);
    ~AnchoredJoint2D() override;

    void CheckConsistency() override;
    void Reset() override;

    virtual void SetAnchor(const Vector2f& anchor);
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }

protected:
    // The two local anchors in their bodies' frames, scaled; configures the
    // connected anchor when it is automatic and not configured yet.
    void CalculateAnchors(Vector2f& localA, Vector2f& localB);
    // World distance between the two local anchors.
    float GetAnchorDistance(const Vector2f& localA, const Vector2f& localB) const;

    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
    bool m_AutoConfigureConnectedAnchor;
};

template <class TransferFunction> void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    TRANSFER(m_EnableCollision);
    transfer.Align();
    TRANSFER(m_ConnectedRigidBody);
    transfer.Transfer(m_BreakForce, "m_BreakForce", 1);
    transfer.Transfer(m_BreakTorque, "m_BreakTorque", 1);
}

template <class TransferFunction> void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AutoConfigureConnectedAnchor);
    transfer.Align();
    TRANSFER(m_Anchor);
    TRANSFER(m_ConnectedAnchor);
    // Older joints never placed their connected anchor themselves.
    if (transfer.IsVersionAtMost(3))
        m_AutoConfigureConnectedAnchor = false;
}
