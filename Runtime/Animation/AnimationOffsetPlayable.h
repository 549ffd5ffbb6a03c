#pragma once

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/Kinova/Math.h"

// Moves and turns the root motion of everything beneath it by a fixed
// offset, applied as a parent of the motion, in the root-motion pass only.
// Setting its time sets its inputs' times.
class AnimationOffsetPlayable : public AnimationPlayable
{
public:
    AnimationOffsetPlayable();
    ~AnimationOffsetPlayable() override;

    const Nakri::ClassInfo* GetScriptClass() const override;
    bool IsOfClass(const Nakri::ClassInfo* scriptClass) const override;
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationOutputRef& output) override;

    kinova::math::float4 GetPosition() const { return m_Position; }
    void SetPosition(float x, float y, float z) { m_Position = kinova::math::float4(x, y, z, 0.0f); }
    // Normalised: the identity for a squared length of at most 1e-30.
    kinova::math::float4 GetRotation() const;
    // Kept as given.
    void SetRotation(const kinova::math::float4& rotation) { m_Rotation = rotation; }
    const kinova::math::float4& GetStoredRotation() const { return m_Rotation; }

private:
    kinova::math::float4 m_Position{0.0f, 0.0f, 0.0f, 0.0f};
    kinova::math::float4 m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

AnimationOffsetPlayable* CreateAnimationOffsetPlayable(PlayableGraph& graph, const kinova::math::float4& position,
                                                       const kinova::math::float4& rotation);
