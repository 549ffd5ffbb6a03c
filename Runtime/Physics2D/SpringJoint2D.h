/*
 * Declares the spring joint, the limits its settings are clamped to and the template that reads
 * and writes them.
 */
#pragma once

#include "Runtime/Physics2D/Joint2D.h"

// Holds its two anchors at m_Distance through the solver's distance joint,
// softened into a spring by m_Frequency and m_DampingRatio.
class SpringJoint2D : public AnchoredJoint2D
{
    CORVA_DECLARE_OBJECT_CLASS(SpringJoint2D, AnchoredJoint2D)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // Keeps the joint's rest length above zero, even for anchors at the same point.
    static constexpr float kMinDistance = 0.005f;
    static constexpr float kMaxDistance = 1e6f;
    static constexpr float kMaxFrequency = 1e6f;

    SpringJoint2D(MemLabel label, ObjectCreationMode mode);
    ~SpringJoint2D() override;

    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    float GetDistance() const { return m_Distance; }
    float GetDampingRatio() const { return m_DampingRatio; }
    float GetFrequency() const { return m_Frequency; }
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }

protected:
    void CreateJoint() override;

private:
    void ClampSpring();

    float m_Distance;
    float m_DampingRatio;
    float m_Frequency;
    // While set, CreateJoint may replace m_Distance with the measured gap between the anchors.
    bool m_AutoConfigureDistance;
};

template <class TransferFunction> void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AutoConfigureDistance);
    // Pads after the one-byte bool so that the floats start aligned.
    transfer.Align();
    TRANSFER(m_Distance);
    TRANSFER(m_DampingRatio);
    TRANSFER(m_Frequency);
    // Runs after the fields are read, so data up to version 3 keeps its stored distance instead of
    // having it measured again.
    if (transfer.IsVersionAtMost(3))
        m_AutoConfigureDistance = false;
}
