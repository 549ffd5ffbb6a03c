/*
 * One input becomes one asset object that is loaded, used and written back, and the process aborts
 * when a property fails. ExerciseAnimatorAssets takes the mode byte off and picks the class and
 * the byte order, and ExerciseAsset then creates the object, reads it, gives it to the Use
 * function of its class and last to RoundTrip. An avatar or controller that loads without a
 * constant skips the per-animator records but still goes through the round trip.
 */
#pragma once

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Outside bytes as a stored avatar, avatar mask or controller (the first
// byte: bits 0-1 the class, 0 avatar, 1 mask, 2 or 3 controller; bit 2 the
// byte-swapped reader), read and loaded: whatever the bytes, no list is
// longer than the input could hold; an avatar's constant, when it has one,
// covers every stored node with each parent before its child; a
// controller's constant, when it has one, passes validation for its clips;
// the per-animator records are made from either and freed, the mask
// converts; and what the asset writes reads back to the same bytes.
namespace animatorassetsfuzz
{
// Unlike assert, this stays active when NDEBUG is defined, and the abort makes a failed property
// show up as a crash of the run.
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

template <class T> T* NewAsset()
{
    return static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

inline dynamic_array<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(kNoTransferOptions);
    writer.GetCacheWriter().Begin(cacher);
    object.VirtualTransfer(writer);
    // The writer is completed while cacher and bytes are still in scope, because it writes through
    // the one into the other.
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

template <class Reader> void Read(Object& object, const dynamic_array<uint8_t>& bytes)
{
    // The cache reader takes a non-const array, so the cast only satisfies its signature. Callers
    // rely on the bytes staying as they are: RoundTrip compares them after this call.
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    Reader reader(kNoTransferOptions, object.GetInstanceID());
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    object.VirtualTransfer(reader);
    reader.GetCacheReader().End();
    // Loading is finished only after the reader has ended, and the Use functions ask for the
    // constant after that.
    object.AfterLoad(0);
}

inline void UseAvatar(const Avatar& avatar, size_t inputSize)
{
    // A stored node takes at least one byte, so a 10-byte input that claims 1000 nodes must not
    // leave a list of 1000.
    Check(avatar.GetNodes().size() <= inputSize);
    const kinova::AvatarConstant* constant = avatar.GetAsset();
    if (constant == nullptr)
        return;
    const kinova::Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    Check(skeleton != nullptr && skeleton->m_Count == avatar.GetNodes().size());
    // Node 0 has no earlier node to point at, so the loop starts at 1. Node 3 may have parent 0, 1
    // or 2; a parent of 3 or -1 aborts. This order lets a single pass by index meet each parent
    // before its children.
    for (uint32_t i = 1; i < skeleton->m_Count; ++i)
        Check(skeleton->m_Node.Get()[i].parentIndex >= 0 && uint32_t(skeleton->m_Node.Get()[i].parentIndex) < i);
    // -1 is accepted beside the real indices: with 4 nodes the range is -1 to 3.
    Check(constant->m_RootMotionNodeIndex >= -1 && constant->m_RootMotionNodeIndex < int32_t(skeleton->m_Count));
    kinova::memory::KinovaAllocator allocator(kMemAnimation);
    // The output is made once with the flag off and once with it on, and each is freed before the
    // next is made.
    for (bool hierarchy : {false, true})
    {
        kinova::AvatarOutput* output = kinova::CreateAvatarOutput(*constant, hierarchy, allocator);
        Check(output != nullptr);
        kinova::DestroyAvatarOutput(output, allocator);
    }
    kinova::DestroyAvatarWorkspace(kinova::CreateAvatarWorkspace(*constant, allocator), allocator);
}

inline void UseMask(const AvatarMask& mask, size_t inputSize)
{
    Check(mask.GetElementCount() <= inputSize);
    (void)kinova::ToHumanPoseMask(mask.GetData());
    kinova::memory::KinovaAllocator allocator(kMemAnimation);
    kinova::SkeletonMask* skeletonMask = kinova::ToSkeletonMask(mask.GetData(), allocator);
    // Comparing the two conditions catches both mismatches: a mask object made from no elements,
    // and null for a mask that has some.
    Check((skeletonMask == nullptr) == (mask.GetElementCount() == 0));
    // For an empty mask this call receives a null pointer.
    kinova::DestroySkeletonMask(skeletonMask, allocator);
}

inline void UseController(const RuntimeAnimatorController& controller, size_t inputSize)
{
    Check(controller.GetParameters().size() <= inputSize && controller.GetLayers().size() <= inputSize &&
          controller.GetStateMachines().size() <= inputSize && controller.GetAnimationClips().size() <= inputSize);
    const kinova::ControllerConstant* constant = controller.GetAsset();
    if (constant == nullptr)
        return;
    // The constant is validated against the number of clips this controller lists, and before any
    // record is sized or built from it.
    Check(kinova::ValidateControllerConstant(*constant, uint32_t(controller.GetAnimationClips().size())));
    for (const AnimatorLayerRecord& layer : controller.GetLayers())
        (void)controller.StringFromID(ComputeCrc32(layer.m_Name.c_str()));
    kinova::memory::KinovaAllocator allocator(kMemAnimation);
    kinova::ControllerMemory* memory = kinova::CreateControllerMemory(*constant, allocator);
    kinova::ControllerWorkspace* workspace = kinova::CreateControllerWorkspace(*constant, allocator);
    kinova::ControllerEvaluationInput* input = kinova::CreateControllerEvaluationInput(*constant, allocator);
    Check(memory != nullptr && workspace != nullptr && input != nullptr);
    // The three records go back in the reverse of the order they were made, to the allocator they
    // came from.
    kinova::DestroyControllerEvaluationInput(input, allocator);
    kinova::DestroyControllerWorkspace(workspace, allocator);
    kinova::DestroyControllerMemory(memory, allocator);
}

// Two writes are compared, not a write and the input. Values that loading corrected, or input
// bytes it did not use, therefore do not count as a difference, and a byte-swapped input is held
// to the same rule, since both writes use the same writer.
template <class T> void RoundTrip(T& asset)
{
    const dynamic_array<uint8_t> first = Write(asset);
    T* copy = NewAsset<T>();
    Read<BinaryStreamReader>(*copy, first);
    const dynamic_array<uint8_t> second = Write(*copy);
    // The sizes are compared first, so memcmp does not run past the end of a shorter second write.
    Check(first.size() == second.size() && std::memcmp(first.data(), second.data(), first.size()) == 0);
    Check((asset.GetAsset() == nullptr) == (copy->GetAsset() == nullptr));
    DestroySingleObject(copy);
}

// Overload resolution prefers this plain function to the template for a mask. It differs in
// leaving out the comparison of GetAsset results.
inline void RoundTrip(AvatarMask& mask)
{
    const dynamic_array<uint8_t> first = Write(mask);
    AvatarMask* copy = NewAsset<AvatarMask>();
    Read<BinaryStreamReader>(*copy, first);
    const dynamic_array<uint8_t> second = Write(*copy);
    Check(first.size() == second.size() && std::memcmp(first.data(), second.data(), first.size()) == 0);
    DestroySingleObject(copy);
}

template <class T, class Reader> void ExerciseAsset(const dynamic_array<uint8_t>& bytes)
{
    T* asset = NewAsset<T>();
    Read<Reader>(*asset, bytes);
    // The branches not taken are discarded at compile time, so each Use function has to accept
    // only its own class.
    if constexpr (std::is_same_v<T, Avatar>)
        UseAvatar(*asset, bytes.size());
    else if constexpr (std::is_same_v<T, AvatarMask>)
        UseMask(*asset, bytes.size());
    else
        UseController(*asset, bytes.size());
    RoundTrip(*asset);
    DestroySingleObject(asset);
}

template <class T> void ExerciseAssetBothOrders(const dynamic_array<uint8_t>& bytes, bool swapped)
{
    if (swapped)
        ExerciseAsset<T, BinaryStreamReaderSwapped>(bytes);
    else
        ExerciseAsset<T, BinaryStreamReader>(bytes);
}

inline void ExerciseAnimatorAssets(const uint8_t* input, size_t size)
{
    // Without a first byte there is no mode to read, and input + 1 would lie past the end.
    if (size == 0)
        return;
    const uint8_t mode = input[0];
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input + 1, input + size);
    // A mode of 5 (binary 101) is a mask through the swapped reader. Bits 3 to 7 have no effect,
    // so 13 selects the same.
    const bool swapped = (mode & 4) != 0;
    switch (mode & 3)
    {
    case 0:
        ExerciseAssetBothOrders<Avatar>(bytes, swapped);
        break;
    case 1:
        ExerciseAssetBothOrders<AvatarMask>(bytes, swapped);
        break;
    default:
        ExerciseAssetBothOrders<RuntimeAnimatorController>(bytes, swapped);
        break;
    }
}
} // namespace animatorassetsfuzz
