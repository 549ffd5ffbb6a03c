#pragma once

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/Kinova/HumanPose.h"

#include <cstdint>

namespace kinova
{
struct AvatarMaskData;
struct SkeletonMask;
struct ValueArrayMask;
} // namespace kinova

// Stacks its inputs as layers, port 0 at the bottom: each overrides the
// result below by its weight or adds to it, restricted by its skeleton and
// human-pose masks.
class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    struct LayerInfo
    {
        // Owned, label "Animation"; null restricts nothing.
        kinova::SkeletonMask* skeletonMask = nullptr;
        kinova::HumanPoseMask humanPoseMask = kinova::FullHumanPoseMask();
        float weight = 0.0f;
        uint8_t reserved = 0;
        bool additive = false;
    };

    AnimationLayerMixerPlayable();
    ~AnimationLayerMixerPlayable() override;

    void SetInputCount(int32_t count) override;
    void SetInputWeight(int32_t port, float weight) override;
    const Nakri::ClassInfo* GetScriptClass() const override;
    bool IsOfClass(const Nakri::ClassInfo* scriptClass) const override;
    void OnDestroy() override;
    bool SetInputConnection(Playable* source, int32_t port) override;
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationOutputRef& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationOutputRef& output) override;
    void CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight) override;
    void AllocateBindings(const AnimationEvaluationConstant& constant) override;
    void DeallocateBindings() override;
    virtual void Cleanup();
    // Null past the layer count.
    virtual LayerInfo* GetLayer(uint32_t index);
    virtual const LayerInfo* GetLayerConst(uint32_t index) const;

    uint32_t GetLayerCount() const { return uint32_t(m_Layers.size()); }
    // One entry per input port from here on; a changed count rebinds.
    void SyncLayerCount();
    // False past the layer count.
    bool IsLayerAdditive(uint32_t index) const;
    void SetLayerAdditive(uint32_t index, bool additive);
    // Copies the skeleton mask (null for none) and rebinds; nothing past the
    // layer count.
    void SetLayerMask(uint32_t index, const kinova::HumanPoseMask& humanPoseMask,
                      const kinova::SkeletonMask* skeletonMask);
    void SetLayerMaskFromAvatarMask(uint32_t index, const kinova::AvatarMaskData& mask);

    // The binding's records, for the animator and its tests.
    const kinova::AnimationEvaluationOutput* GetLayerOutput(uint32_t index) const;
    const kinova::ValueArrayMask* GetLayerValueMask(uint32_t index) const;
    // False past the bound layers.
    bool GetLayerRootMotion(uint32_t index) const;

private:
    template <bool kRootMotionPass>
    void BlendLayers(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                     AnimationOutputRef& output);
    void DestroyLayerOutputs();

    dynamic_array<kinova::AnimationEvaluationOutput*> m_LayerOutputs;
    kinova::ValueArrayMask** m_LayerValueMasks = nullptr;
    uint32_t m_LayerCount = 0;
    uint8_t* m_LayerRootMotion = nullptr;
    dynamic_array<LayerInfo> m_Layers;
};

AnimationLayerMixerPlayable* CreateAnimationLayerMixerPlayable(PlayableGraph& graph);
