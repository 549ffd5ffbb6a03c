#include "tools/DataBuilder/AnimationClipWriter.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <algorithm>
#include <cstring>

namespace
{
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
    tree.GetNode(tree.Root()).m_Version = uint16_t(options.clipVersion);
    tree.GetNode(tree.Root().FindByPath("m_MuscleClip")).m_Version = uint16_t(options.muscleVersion);
    const TypeTreeCursor binding = tree.Root().FindByPath("m_ClipBindingConstant.genericBindings.Array.data");
    tree.GetNode(binding).m_Version = uint16_t(options.bindingVersion);
    if (options.bindingVersion <= 1)
    {
        const TypeTreeCursor typeID = binding.FindByPath("typeID");
        tree.SetFieldName(typeID, "classID");
        tree.SetTypeName(typeID, "Type*");
    }
    if (HasAnimationType(options))
    {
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
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer(kNoTransferOptions);
        writer.GetCacheWriter().Begin(cacher);
        clip.VirtualTransfer(writer);
        if (HasAnimationType(options))
        {
            int32_t type = AnimationType(clip);
            writer.Transfer(type, "m_AnimationType");
        }
        writer.GetCacheWriter().CompleteWriting();
    }
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    if (options.bigEndian)
        SwapObjectDataByteOrder(*BuildAnimationClipTypeTree(clip, options), out);
    return out;
}
