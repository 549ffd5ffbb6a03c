/*
 * Serializes an AnimationClip to the bytes and the type tree of a chosen format version, and
 * builds two sample muscle clips as seeds. The bytes and the tree come from the same
 * VirtualTransfer of the clip, and MakeOlder then adjusts the tree to the options; the two must
 * stay in step, since the byte swap for big-endian output walks the bytes by the tree. The seed
 * half describes curves in a MuscleClipDescription, derives their deltas, builds the muscle
 * constant and writes the clip with the same writer.
 */
#include "tools/DataBuilder/AnimationClipWriter.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tools/DataBuilder/MuscleClipBuilder.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Both the tree and the byte writer ask this, so the extra trailing field is present in both or in
// neither.
bool HasAnimationType(const AnimationClipWriteOptions& options)
{
    return options.clipVersion <= 5;
}

int32_t AnimationType(const AnimationClip& clip)
{
    return clip.m_Legacy ? 1 : 2;
}

// The older versions keep the current byte layout but for the animation
// type, which goes last: the readers find fields by name.
void MakeOlder(TypeTree& tree, const AnimationClipWriteOptions& options)
{
    // The version numbers are set for every set of options; only the renaming and the added field
    // below depend on how old the version is.
    tree.GetNode(tree.Root()).m_Version = uint16_t(options.clipVersion);
    tree.GetNode(tree.Root().FindByPath("m_MuscleClip")).m_Version = uint16_t(options.muscleVersion);
    const TypeTreeCursor binding = tree.Root().FindByPath("m_ClipBindingConstant.genericBindings.Array.data");
    tree.GetNode(binding).m_Version = uint16_t(options.bindingVersion);
    if (options.bindingVersion <= 1)
    {
        // Changes only the name and type name of the node; the bytes written for the binding stay
        // the same.
        const TypeTreeCursor typeID = binding.FindByPath("typeID");
        tree.SetFieldName(typeID, "classID");
        tree.SetTypeName(typeID, "Type*");
    }
    if (HasAnimationType(options))
    {
        // The new node takes the index after the highest in use: if that is 120, it gets 121. It
        // is added to the root after the existing fields, matching the place where
        // WriteAnimationClipBytes writes the value.
        int32_t index = 0;
        for (const TypeTreeNode& node : tree.GetNodes())
            index = std::max(index, node.m_Index + 1);
        const TypeTreeCursor field = tree.AddChildNode(tree.Root());
        tree.SetFieldName(field, "m_AnimationType");
        tree.SetTypeName(field, CommonString("int"));
        TypeTreeNode& node = tree.GetNode(field);
        node.m_ByteSize = 4;
        node.m_Index = index;
    }
}
} // namespace

// Uses the same transfer options as WriteAnimationClipBytes, so that the tree describes the layout
// which that function writes.
std::shared_ptr<TypeTree> BuildAnimationClipTypeTree(AnimationClip& clip, const AnimationClipWriteOptions& options)
{
    auto tree = std::make_shared<TypeTree>();
    TypeTreeBuilder builder(*tree, kNoTransferOptions);
    clip.VirtualTransfer(builder);
    MakeOlder(*tree, options);
    return tree;
}

std::vector<uint8_t> WriteAnimationClipBytes(AnimationClip& clip, const AnimationClipWriteOptions& options)
{
    // The bytes are copied out after CompleteWriting and after the inner scope has destroyed the
    // writers that refer to this array.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer(kNoTransferOptions);
        writer.GetCacheWriter().Begin(cacher);
        clip.VirtualTransfer(writer);
        // Must follow the clip's own transfer, because the tree has this field last.
        if (HasAnimationType(options))
        {
            int32_t type = AnimationType(clip);
            writer.Transfer(type, "m_AnimationType");
        }
        writer.GetCacheWriter().CompleteWriting();
    }
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    // The swap needs the width of each field, which it takes from the tree. Building that tree
    // from the same options makes it include the trailing animation type when that was written.
    if (options.bigEndian)
        SwapObjectDataByteOrder(*BuildAnimationClipTypeTree(clip, options), out);
    return out;
}

namespace
{
// Streamed curves 0 to count - 1 keyed in five frames over a second: a
// slow sine-like rise per curve, the rotation w curves near 1.
void AddStreamedCurves(MuscleClipDescription& d, uint32_t count, const std::vector<uint32_t>& wCurves)
{
    d.streamedCurveCount = count;
    for (int f = 0; f < 5; ++f)
    {
        MuscleClipFrame frame{0.25f * float(f), {}};
        for (uint32_t c = 0; c < count; ++c)
        {
            // The w curves keep a base of 1 and a slope of 0. For the others the base grows with
            // the curve's number: curve 2 in the last frame has 0.2 * sin(1), about 0.168, while
            // curve 0 stays at 0.
            const bool w = std::find(wCurves.begin(), wCurves.end(), c) != wCurves.end();
            const float base = w ? 1.0f : 0.1f * float(c) * std::sin(0.25f * float(f));
            // Keys are pushed in curve order, so keys[c] belongs to curve c; AddDeltas relies on
            // this.
            frame.keys.push_back(MuscleClipSegment{c, 0.0f, -0.2f, w ? 0.0f : 0.3f + 0.01f * float(c), base});
        }
        d.frames.push_back(frame);
    }
}

void AddDenseCurves(MuscleClipDescription& d, uint32_t count, int frames)
{
    d.denseCurveCount = count;
    // At four samples a second, five frames span 0 to 1 second, the same times as the streamed
    // frames.
    d.sampleRate = 4.0f;
    // Samples lie frame by frame, so curve c of frame f is at f * count + c. With three curves,
    // frame 2 of curve 1 is sample 7 and has the value 0.1 - 0.1 = 0.
    for (int f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < count; ++c)
            d.denseSamples.push_back(0.05f * float(f) - 0.1f * float(c));
}

// One start and stop per value from the segments and rows.
void AddDeltas(MuscleClipDescription& d)
{
    // Values are numbered streamed first, then dense, then constant. The generic seed has 9 + 3 +
    // 2 = 14, so its dense curves begin at 9 and its constants at 12. The curves must be complete
    // before this runs.
    const size_t count = d.streamedCurveCount + d.denseCurveCount + d.constants.size();
    d.deltas.assign(count, kinova::ValueDelta{});
    for (uint32_t c = 0; c < d.streamedCurveCount; ++c)
    {
        d.deltas[c].m_Start = d.frames.front().keys[c].d;
        d.deltas[c].m_Stop = d.frames.back().keys[c].d;
    }
    // The test avoids dividing by zero when there are no dense curves. The loop's check on rows
    // keeps rows - 1, which is unsigned, from wrapping.
    const size_t rows = d.denseCurveCount != 0 ? d.denseSamples.size() / d.denseCurveCount : 0;
    for (uint32_t c = 0; c < d.denseCurveCount && rows != 0; ++c)
    {
        d.deltas[d.streamedCurveCount + c].m_Start = d.denseSamples[c];
        d.deltas[d.streamedCurveCount + c].m_Stop = d.denseSamples[(rows - 1) * d.denseCurveCount + c];
    }
    for (size_t c = 0; c < d.constants.size(); ++c)
        d.deltas[d.streamedCurveCount + d.denseCurveCount + c] = kinova::ValueDelta{d.constants[c], d.constants[c]};
}

// Writes the clip twice: the first result is dropped, the second, made once the muscle constant is
// filled in, is returned. The description is taken by value, so the deltas added here do not reach
// the caller's copy.
std::vector<uint8_t> WriteSeed(const char* name, MuscleClipDescription d, bool humanoid)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    WriteAnimationClipBytes(*clip);
    ClipMuscleConstant& muscle = *clip->GetMuscleClipPointer();
    AddDeltas(d);
    BuildMuscleClip(muscle, d, clip->GetClipAllocator());
    // Matches the last key time of both seeds: frame 4 at 0.25 seconds a frame.
    muscle.m_StopTime = 1.0f;
    muscle.m_LoopTime = true;
    muscle.m_LoopBlend = true;
    muscle.m_StopX.t = kinova::math::float3(0.5f, 0.0f, 0.25f);
    if (humanoid)
    {
        muscle.m_Mirror = true;
        muscle.m_HeightFromFeet = true;
        muscle.m_LoopBlendPositionY = true;
        muscle.m_KeepOriginalOrientation = true;
        muscle.m_OrientationOffsetY = 30.0f;
        muscle.m_LeftFootStartX.t = kinova::math::float3(0.1f, -0.9f, 0.0f);
        muscle.m_RightFootStartX.t = kinova::math::float3(-0.1f, -0.9f, 0.0f);
        muscle.m_DeltaPose.m_GoalArray[0].m_X.t = kinova::math::float3(0.0f, 0.0f, 0.3f);
        muscle.m_DeltaPose.m_DoFArray[3] = 0.2f;
    }
    clip->SetMuscleClip(&muscle, 4096);
    std::vector<uint8_t> bytes = WriteAnimationClipBytes(*clip);
    DestroySingleObject(clip);
    return bytes;
}
} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildAnimationClipSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;

    // Root curves 0-6 streamed, two more streamed floats, three dense and
    // two constant curves.
    MuscleClipDescription generic;
    AddStreamedCurves(generic, 9, {6});
    AddDenseCurves(generic, 3, 5);
    generic.constants = {0.5f, -2.0f};
    // Each pair joins a slot to a value number: slots 7 to 13 take the streamed curves 0 to 6, of
    // which 6 is the w curve.
    for (int32_t k = 0; k < 7; ++k)
        generic.slots.push_back({7 + k, k});
    out.emplace_back("muscle-generic", WriteSeed("muscle-generic", generic, false));

    // Motion 0-6 and root 7-13 streamed, the feet dense, the first muscles
    // and translation offsets constant.
    MuscleClipDescription human;
    AddStreamedCurves(human, 14, {6, 13});
    AddDenseCurves(human, 14, 5);
    // Columns 6 and 13 of each row are set to 1, as for the streamed w curves. The factor 14 is
    // the dense curve count given above and must change with it. This has to precede WriteSeed,
    // whose deltas read these samples.
    for (uint32_t row = 0; row < 5; ++row)
    {
        human.denseSamples[row * 14 + 6] = 1.0f;
        human.denseSamples[row * 14 + 13] = 1.0f;
    }
    human.constants = {0.1f, -0.2f, 0.3f, 0.05f, 0.0f, 0.02f};
    // Covers the 14 streamed and 14 dense values, numbered 0 to 27; the constants therefore start
    // at value 28 in the loops below.
    for (int32_t slot = 0; slot < 28; ++slot)
        human.slots.push_back({slot, slot});
    for (int32_t k = 0; k < 3; ++k)
        human.slots.push_back({42 + k, 28 + k});
    for (int32_t k = 0; k < 3; ++k)
        human.slots.push_back({137 + k, 31 + k});
    // One entry for each of the 14 + 14 + 6 = 34 values. Every seventh, at 6, 13, 20 and 27, is 1;
    // entry 10, for instance, is 0.1.
    for (size_t i = 0; i < 34; ++i)
        human.referencePose.push_back(i % 7 == 6 ? 1.0f : 0.01f * float(i));
    out.emplace_back("muscle-humanoid", WriteSeed("muscle-humanoid", human, true));
    return out;
}
