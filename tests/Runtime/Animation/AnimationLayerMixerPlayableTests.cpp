/*
 * Exercises the layer mixer playable: how layers are kept in step with input ports, how masks
 * restrict them, and how override, additive, root motion, event and hand data pass from layer to
 * layer. Tests create a mixer on the fixture's graph, add ports with SetInputCount or Feed, and
 * then set masks or the additive flag, since a layer has to exist before it can be changed. The
 * harness holds the constant and the output that the mixer is bound to and writes into. Some tests
 * stop after a rebind and inspect the layer records, while others run the mixer and read the
 * blended result. Table-driven cases rebuild the harness and the mixer for each row, so no layer
 * state leaks from one row to the next.
 */
#include "tests/Runtime/Animation/AnimationPlayableTestSupport.h"

#include "Runtime/Animation/Kinova/AvatarMaskConversion.h"
#include "Runtime/Animation/Kinova/Human.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"

#include <limits>
#include <string>

namespace AnimationPlayableTests
{
namespace
{
// Builds on the graph and harness of the base fixture and adds clips, lookups and masks suited to
// layers.
class AnimationLayerMixerTest : public AnimationPlayableTest
{
protected:
    // A new mixer has no layers, so callers add ports before they address one.
    AnimationLayerMixerPlayable* Layers() { return CreateAnimationLayerMixerPlayable(*graph); }
    // The root, an arm and a leg position, and a float.
    AnimationClip* BodyClip(const char* name, float value)
    {
        // Ten curves are needed: three components for each of the three positions, plus one for
        // the float. Only the x components and the float carry the value; y and z stay 0. Both
        // keys are equal, so the sampled time does not affect the result.
        return MakeClip(name,
                        {TransformBinding(0, kBindPosition), TransformBinding(kArm, kBindPosition),
                         TransformBinding(kLeg, kBindPosition), FloatBinding(kSpeed)},
                        {{value, value}, {0, 0}, {0, 0}, {value, value}, {0, 0}, {0, 0},
                         {value, value}, {0, 0}, {0, 0}, {value, value}});
    }
    // Finds the slot of a position in the bound layout by matching both id and type, because the
    // id alone does not say which kind of value an entry describes. A missing id records a test
    // failure and yields slot 0, so the caller goes on with a slot that may belong to another
    // transform.
    uint32_t PositionIndex(uint32_t id) const
    {
        const ValueArrayConstant* layout = harness.constant.valueConstant;
        for (uint32_t i = 0; i < layout->m_ValueArray.size(); ++i)
        {
            const ValueConstant& value = layout->m_ValueArray.begin()[i];
            if (value.m_ID == id && value.m_Type == kValuePosition)
                return value.m_Index;
        }
        ADD_FAILURE() << "no position " << id;
        return 0;
    }
    // The caller owns the result and has to release it with DestroySkeletonMask and the same
    // allocator.
    static SkeletonMask* Mask(std::vector<SkeletonMaskElement> elements, memory::Allocator& allocator)
    {
        return CreateSkeletonMask(uint32_t(elements.size()), elements.data(), allocator);
    }
};
} // namespace

TEST_F(AnimationLayerMixerTest, OneLayerPerPortAfterEveryCountChange)
{
    AnimationLayerMixerPlayable* mixer = Layers();
    EXPECT_EQ(mixer->GetLayerCount(), 0u);
    struct Step
    {
        const char* name;
        int32_t setCount;
        bool connect;
        uint32_t layers;
    };
    // A setCount of -1 leaves the count alone, so that step tests growth through a connection:
    // three ports plus one new one give four layers. The steps run on one mixer and depend on
    // their order.
    const Step steps[] = {
        {"set to three", 3, false, 3},
        {"a connection to a new port", -1, true, 4},
        {"set to one", 1, false, 1},
        {"set to none", 0, false, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        if (step.setCount >= 0)
            mixer->SetInputCount(step.setCount);
        if (step.connect)
            Feed(ClipNode(nullptr), mixer);
        EXPECT_EQ(mixer->GetLayerCount(), step.layers);
        EXPECT_TRUE(mixer->GetNeedsRebind());
        harness.Build({});
        // The rebind clears the flag, so the check in the next step proves that the next count
        // change raised it again.
        RebindAnimationSubgraph(*mixer, harness.constant);
        EXPECT_FALSE(mixer->GetNeedsRebind());
    }
    mixer->SetInputCount(2);
    // The port weight has to reach the layer record. Only port 1 is written, which leaves layer 0
    // to show the values a new layer starts with.
    mixer->SetInputWeight(1, 0.75f);
    ASSERT_NE(mixer->GetLayer(1), nullptr);
    EXPECT_FLOAT_EQ(mixer->GetLayer(1)->weight, 0.75f);
    const AnimationLayerMixerPlayable::LayerInfo& fresh = *mixer->GetLayerConst(0);
    EXPECT_EQ(fresh.skeletonMask, nullptr);
    EXPECT_EQ(fresh.humanPoseMask, FullHumanPoseMask());
    EXPECT_FALSE(fresh.additive);
}

TEST_F(AnimationLayerMixerTest, IndicesPastTheLayersDoNothing)
{
    AnimationLayerMixerPlayable* mixer = Layers();
    mixer->SetInputCount(2);
    memory::KinovaAllocator allocator(kMemAnimation);
    SkeletonMask* mask = Mask({{kArm, 1.0f}}, allocator);
    // With two layers, 2 is the first index past the end. 0xFFFFFFFF is the largest uint32_t,
    // where a check that adds 1 to the index would wrap to 0 and let it through.
    for (uint32_t index : {2u, 100u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(mixer->GetLayer(index), nullptr);
        EXPECT_EQ(mixer->GetLayerConst(index), nullptr);
        mixer->SetLayerAdditive(index, true);
        EXPECT_FALSE(mixer->IsLayerAdditive(index));
        mixer->SetLayerMask(index, HumanPoseMask(), mask);
    }
    EXPECT_EQ(mixer->GetLayerCount(), 2u);
    EXPECT_EQ(mixer->GetLayer(0)->skeletonMask, nullptr);
    EXPECT_EQ(mixer->GetLayer(1)->skeletonMask, nullptr);
    // The last valid index does accept the flag, so the false results above come from the range
    // and not from a setter without effect.
    mixer->SetLayerAdditive(1, true);
    EXPECT_TRUE(mixer->IsLayerAdditive(1));
    DestroySkeletonMask(mask, allocator);
}

TEST_F(AnimationLayerMixerTest, MasksAreCopiedFromTheAvatarMask)
{
    AnimationLayerMixerPlayable* mixer = Layers();
    mixer->SetInputCount(2);
    // Binding first clears the rebind flag, so that the later check can tie it to the mask change.
    harness.Build({});
    RebindAnimationSubgraph(*mixer, harness.constant);
    AvatarMaskData avatarMask;
    avatarMask.m_BodyParts[kMaskRoot] = 1;
    avatarMask.m_BodyParts[kMaskLeftFingers] = 1;
    AvatarMaskElement element;
    element.m_Path = "Body/Arm";
    element.m_Weight = 1.0f;
    avatarMask.m_Elements.push_back(element);
    mixer->SetLayerMaskFromAvatarMask(1, avatarMask);
    const AnimationLayerMixerPlayable::LayerInfo& layer = *mixer->GetLayerConst(1);
    EXPECT_EQ(layer.humanPoseMask, ToHumanPoseMask(avatarMask));
    ASSERT_NE(layer.skeletonMask, nullptr);
    ASSERT_EQ(layer.skeletonMask->m_Count, 1u);
    // Elements are matched by path hash, not by the path text.
    EXPECT_EQ(layer.skeletonMask->m_Data.Get()[0].m_PathHash, ComputeCrc32("Body/Arm"));
    EXPECT_TRUE(mixer->GetNeedsRebind());
    // An avatar mask without elements clears the skeleton mask.
    avatarMask.m_Elements.clear();
    mixer->SetLayerMaskFromAvatarMask(1, avatarMask);
    EXPECT_EQ(mixer->GetLayerConst(1)->skeletonMask, nullptr);
}

TEST_F(AnimationLayerMixerTest, BindingBuildsValueMasksAndRootMotionFlags)
{
    kinova_test::TestBlob blob;
    // Node 1 is the root-motion node, identified as the arm's path.
    Skeleton* skeleton = kinova_test::BuildSkeleton(blob, kinova_test::SkeletonShape({-1, 0, 0}, {0, kArm, kLeg}));
    // The avatar refers to the skeleton inside the blob, so the blob has to outlive every rebind
    // that uses the avatar.
    AvatarConstant avatar;
    avatar.m_AvatarSkeleton.Set(skeleton);
    avatar.m_RootMotionNodeIndex = 1;
    memory::KinovaAllocator allocator(kMemAnimation);
    struct Case
    {
        const char* name;
        std::vector<SkeletonMaskElement> elements;
        bool withAvatar;
        bool root, arm, leg;
        bool rootMotion;
    };
    // The expected columns are root, arm, leg and root motion. For the leg at 0.5, the root is
    // allowed because some element has weight, the leg because it is listed, and the arm is not;
    // root motion is off because its node is the arm. In the last row the arm is allowed, yet root
    // motion is off because there is no node to look up.
    const Case cases[] = {
        {"no mask restricts nothing", {}, true, true, true, true, true},
        {"the arm: the root follows any weighted element", {{kArm, 1.0f}}, true, true, true, false, true},
        {"the leg only: the root-motion node is not in it", {{kLeg, 0.5f}}, true, true, false, true, false},
        {"an element of weight 0 allows no transform", {{kArm, 0.0f}}, true, false, false, false, false},
        {"no avatar: no root-motion node", {{kArm, 1.0f}}, false, true, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        harness.Build({BodyClip("Body", 1.0f)});
        harness.constant.avatar = c.withAvatar ? &avatar : nullptr;
        AnimationLayerMixerPlayable* mixer = Layers();
        mixer->SetInputCount(2);
        // Null means no restriction. That differs from a mask whose elements all weigh 0, which
        // blocks the transforms.
        SkeletonMask* mask = c.elements.empty() ? nullptr : Mask(c.elements, allocator);
        mixer->SetLayerMask(0, FullHumanPoseMask(), mask);
        mixer->SetLayerMask(1, FullHumanPoseMask(), mask);
        // The mask is gone before the rebind reads the layers, so this works only if SetLayerMask
        // keeps a copy of its own.
        DestroySkeletonMask(mask, allocator);
        RebindAnimationSubgraph(*mixer, harness.constant);
        ASSERT_NE(mixer->GetLayerOutput(1), nullptr);
        // Two ports give outputs 0 and 1, even with nothing connected to them; index 2 is past the
        // end.
        EXPECT_EQ(mixer->GetLayerOutput(2), nullptr);
        const ValueArrayMask* values = mixer->GetLayerValueMask(1);
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values->m_PositionValues.Get()[PositionIndex(0)], c.root);
        EXPECT_EQ(values->m_PositionValues.Get()[PositionIndex(kArm)], c.arm);
        EXPECT_EQ(values->m_PositionValues.Get()[PositionIndex(kLeg)], c.leg);
        EXPECT_TRUE(values->m_FloatValues.Get()[harness.FloatIndex(kSpeed)]) << "floats stay allowed";
        EXPECT_EQ(mixer->GetLayerRootMotion(1), c.rootMotion);
        // Layer 0 has the same mask as layer 1, so in the rows where layer 1 loses root motion
        // this shows that the bottom layer ignores it.
        EXPECT_TRUE(mixer->GetLayerRootMotion(0)) << "layer 0 always moves the root";
        EXPECT_FALSE(mixer->GetLayerRootMotion(2));
    }
}

TEST_F(AnimationLayerMixerTest, OverrideAndAdditiveLayersByWeight)
{
    AnimationClip* base = FloatClip("Base", {{kSpeed, 2, 2}});
    AnimationClip* over = FloatClip("Over", {{kSpeed, 4, 4}});
    // Relative to its first frame: 2 at the half.
    AnimationClip* rising = FloatClip("Rising", {{kSpeed, 0, 4}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        bool additive;
        float weight;
        float expected;
    };
    // The base gives 2. Override moves towards 4: 2 + 0.5 * (4 - 2) = 3, and a weight of 2 is held
    // at 1, giving 4. Additive adds the weighted difference without that limit: 2 + 2 * 2 = 6. NaN
    // compares false with everything, so a test such as weight <= 0 would not skip it and the NaN
    // would spread into the output.
    const Case cases[] = {
        {"override at 0.5", false, 0.5f, 3.0f}, {"override at 1", false, 1.0f, 4.0f},
        {"override at 2: no extrapolation", false, 2.0f, 4.0f}, {"additive at 0.5", true, 0.5f, 3.0f},
        {"additive at 1", true, 1.0f, 4.0f}, {"additive at 2", true, 2.0f, 6.0f},
        {"weight 0 is skipped", false, 0.0f, 2.0f}, {"NaN is skipped like 0", true, nan, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        harness.Build({base, over, rising});
        AnimationLayerMixerPlayable* mixer = Layers();
        // The order of the Feed calls decides the layers: the base takes port 0 and the tested
        // clip port 1. The additive flag follows because setting it on a layer that does not exist
        // has no effect.
        Feed(ClipNode(base), mixer, 1.0f);
        Feed(ClipNode(c.additive ? rising : over, 0.5), mixer, c.weight);
        mixer->SetLayerAdditive(1, c.additive);
        harness.Run(*mixer);
        EXPECT_FLOAT_EQ(harness.Float(kSpeed), c.expected);
    }
}

TEST_F(AnimationLayerMixerTest, TheSingleLayerPathAndAnAdditiveSingleLayer)
{
    AnimationClip* rising = FloatClip("Rising", {{kSpeed, 0, 4}});
    harness.Build({rising});
    // The default of 10 separates the possible paths: the clip alone gives 2, an override blend at
    // 0.5 would give 6, and the additive path gives 11.
    harness.SetDefault(kSpeed, 10.0f);
    AnimationLayerMixerPlayable* mixer = Layers();
    AnimationClipPlayable* clip = ClipNode(rising, 0.5);
    Feed(clip, mixer, 0.5f);
    // Straight into the output, whatever the weight; the layer record keeps
    // the result for the clips that do not write defaults.
    harness.Run(*mixer);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 2.0f);
    const AnimationEvaluationOutput* layer = mixer->GetLayerOutput(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_FLOAT_EQ(layer->m_Values->m_FloatValues.Get()[harness.FloatIndex(kSpeed)], 2.0f);

    // Additive: start and layer steps over the defaults.
    mixer->SetLayerAdditive(0, true);
    harness.Run(*mixer);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 10.0f + 0.5f * 2.0f);
}

TEST_F(AnimationLayerMixerTest, SkeletonMasksKeepTheValuesBelow)
{
    AnimationClip* low = BodyClip("Low", 1.0f);
    AnimationClip* high = BodyClip("High", 3.0f);
    harness.Build({low, high});
    AnimationLayerMixerPlayable* mixer = Layers();
    Feed(ClipNode(low), mixer, 1.0f);
    Feed(ClipNode(high), mixer, 1.0f);
    memory::KinovaAllocator allocator(kMemAnimation);
    SkeletonMask* mask = Mask({{kArm, 1.0f}}, allocator);
    mixer->SetLayerMask(1, FullHumanPoseMask(), mask);
    DestroySkeletonMask(mask, allocator);
    harness.Run(*mixer);
    const math::float4* positions = harness.output->m_Values->m_PositionValues.Get();
    // The upper layer has full weight, so each allowed value is 3 and each blocked one stays at 1.
    // The root is not listed in the mask but still takes 3, as it follows any weighted element,
    // and floats are not masked.
    EXPECT_FLOAT_EQ(positions[PositionIndex(kArm)].x, 3.0f);
    EXPECT_FLOAT_EQ(positions[PositionIndex(kLeg)].x, 1.0f) << "masked out: the layer below";
    EXPECT_FLOAT_EQ(positions[PositionIndex(0)].x, 3.0f);
    EXPECT_FLOAT_EQ(harness.Float(kSpeed), 3.0f);
}

TEST_F(AnimationLayerMixerTest, MotionFollowsLayersWithTheRootMotionFlag)
{
    AnimationClip* slow = MotionClip("Slow", 2.0f);
    AnimationClip* fast = MotionClip("Fast", 6.0f);
    kinova_test::TestBlob blob;
    Skeleton* skeleton = kinova_test::BuildSkeleton(blob, kinova_test::SkeletonShape({-1, 0}, {0, kArm}));
    AvatarConstant avatar;
    avatar.m_AvatarSkeleton.Set(skeleton);
    avatar.m_RootMotionNodeIndex = 1;
    memory::KinovaAllocator allocator(kMemAnimation);
    struct Case
    {
        const char* name;
        // 0 stands for no mask here, so a row cannot ask for a mask on the root path itself.
        uint32_t maskedPath;
        bool additive;
        float expected;
    };
    // At the half: slow at 1, fast at 3; the top layer weighs 0.5.
    const Case cases[] = {
        {"a layer that moves the root", 0, false, 2.0f},
        {"masked to the root-motion node", kArm, false, 2.0f},
        {"masked away from the root-motion node", kLeg, false, 1.0f},
        {"additive layers keep the motion below", 0, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        harness.Build({slow, fast}, true);
        harness.constant.avatar = &avatar;
        AnimationLayerMixerPlayable* mixer = Layers();
        Feed(ClipNode(slow, 0.5), mixer, 1.0f);
        Feed(ClipNode(fast, 0.5), mixer, 0.5f);
        mixer->SetLayerAdditive(1, c.additive);
        if (c.maskedPath != 0)
        {
            SkeletonMask* mask = Mask({{c.maskedPath, 1.0f}}, allocator);
            mixer->SetLayerMask(1, FullHumanPoseMask(), mask);
            DestroySkeletonMask(mask, allocator);
        }
        harness.RootMotionOnly(*mixer);
        EXPECT_NEAR(harness.output->m_Motion->m_MotionX.t.x, c.expected, 1e-5f);
    }
}

TEST_F(AnimationLayerMixerTest, EventsSkipLayersOfNoWeight)
{
    AnimationClip* clip = FloatClip("Events", {{kSpeed, 0, 1}});
    AnimationEvent event;
    event.functionName = "Step";
    clip->m_Events.push_back(event);
    harness.Build({clip});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AnimationLayerMixerPlayable* mixer = Layers();
    std::vector<AnimationClipPlayable*> clips;
    // The nodes share one clip, so only the layer weight can decide which of them report events.
    for (float weight : {1.0f, 0.0f, 0.5f, nan})
    {
        AnimationClipPlayable* node = ClipNode(clip, 0.5);
        Feed(node, mixer, weight);
        clips.push_back(node);
    }
    RebindAnimationSubgraph(*mixer, harness.constant);
    for (AnimationClipPlayable* node : clips)
    {
        node->SetEventState(2);
        // Flagged clips record even at weight 0: the layer still hides them.
        node->SetEventFlags(kClipEventFirstFrame);
    }
    dynamic_array<AnimationClipEventInfo> events(kMemTempAlloc);
    mixer->CollectAnimationEvents(events, 0.5f);
    // Two of the four layers report, in port order. The weight passed in is multiplied by the
    // layer weight: 0.5 * 1 = 0.5 and 0.5 * 0.5 = 0.25. The count is asserted first because the
    // next lines index the array.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FLOAT_EQ(events[0].clipInfo.weight, 0.5f);
    EXPECT_FLOAT_EQ(events[1].clipInfo.weight, 0.25f);
}

TEST_F(AnimationLayerMixerTest, HandBitsFollowTheAvatar)
{
    // A humanoid clip whose first left-finger value is v.
    auto fingers = [this](const char* name, float v)
    { return MakeClip(name, {FloatBinding(kSpeed)}, {{v, v}}, {{97, 0}}); };
    AnimationClip* low = fingers("Low", 0.0f);
    AnimationClip* high = fingers("High", 1.0f);
    HumanRig rig;
    AvatarConstant avatar;
    avatar.m_Human.Set(&rig);
    for (bool hasLeftHand : {true, false})
    {
        SCOPED_TRACE(hasLeftHand ? "with a left hand" : "without");
        // The avatar points at the rig, so changing the flag here is enough and the avatar need
        // not be set again.
        rig.m_HasLeftHand = hasLeftHand;
        harness.Build({low, high});
        harness.constant.isHuman = true;
        harness.constant.avatar = &avatar;
        // The human flag and the avatar are set before this so that the output is made for a
        // humanoid constant.
        harness.MakeOutput();
        AnimationLayerMixerPlayable* mixer = Layers();
        Feed(ClipNode(low), mixer, 1.0f);
        Feed(ClipNode(high), mixer, 1.0f);
        harness.Run(*mixer);
        // The pose is written in both cases; only the fingers depend on the hand. With a left hand
        // the top layer at full weight gives 1, and without one its value never arrives and the
        // result stays 0.
        EXPECT_EQ(harness.output->m_HumanPoseWritten, 1u);
        EXPECT_FLOAT_EQ(harness.output->m_HumanPose->m_LeftHandPose.m_DoFArray[0], hasLeftHand ? 1.0f : 0.0f);
    }
}
} // namespace AnimationPlayableTests
