/*
 * Moves a clip constant and the records it points to through a transfer, and checks that what was
 * read agrees with itself. The constant's transfer reaches the clip, and the clip's transfer
 * reaches its binding table, through a wrapper that allocates a missing record on the way. The
 * transfer's user-data slot must therefore hold the allocator before a read starts. The checks are
 * separate and not run by the transfer; they bound the counts and indices that sampling later uses
 * to walk the arrays.
 */
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"

#include "Runtime/Serialization/TransferObject.h"

namespace kinova
{
namespace
{
// An "OffsetPtr" node whose one child "data" is the pointee, stored inline.
// A reader or writer that finds the pointer none first points it at a fresh
// record from the allocator of the transfer's user-data slot; the builder
// declares the record from a fresh temporary.
template <class T> struct OffsetPtrRef
{
    OffsetPtr<T>& pointer;

    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // These two kinds of transfer leave the pointer and its pointee untouched and need no
        // allocator: they visit a default record that ends with the branch.
        if constexpr (TransferFunction::IsTypeTreeBuilder() || TransferFunction::IsRemapPPtrTransfer())
        {
            T fresh;
            transfer.Transfer(fresh, "data");
        }
        else
        {
            if (pointer.IsNull())
            {
                // The slot is cast without a check, so anything but null or a memory::Allocator
                // pointer there is undefined behaviour.
                auto* allocator = static_cast<memory::Allocator*>(transfer.GetUserData());
                void* memory = allocator != nullptr ? allocator->Allocate(sizeof(T), 8) : nullptr;
                if (memory == nullptr)
                {
                    // Without memory the stored record is still consumed.
                    T scratch;
                    // Reading into a scratch record keeps the stream position right for the fields
                    // that follow; the pointer stays null.
                    transfer.Transfer(scratch, "data");
                    return;
                }
                pointer.Set(new (memory) T());
            }
            // A pointer that was already set keeps its record, which is transferred in place.
            transfer.Transfer(*pointer, "data");
        }
    }
};

template <class TransferFunction, class T>
void TransferOffsetPtr(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name)
{
    // The wrapper holds a reference, so a record allocated during the transfer is set in the
    // caller's own field.
    OffsetPtrRef<T> field{pointer};
    transfer.Transfer(field, name);
}
} // namespace

template <class TransferFunction> void Clip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StreamedClip, "m_StreamedClip");
    transfer.Transfer(m_DenseClip, "m_DenseClip");
    transfer.Transfer(m_ConstantClip, "m_ConstantClip");
    TransferOffsetPtr(transfer, m_Binding, "m_Binding");
}

template <class TransferFunction> void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_StopX, "m_StopX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
    TransferOffsetPtr(transfer, m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    // Entries from versions 1 and 2 are in the older slot order until the loop at the end moves
    // them, 157 to 160 first and 48 to 51 last. Going upwards would overwrite 51 before it had
    // been moved to 54.
    TransferStaticArray(transfer, m_IndexArray, "m_IndexArray");
    TransferBlobArray(transfer, m_ValueArrayDelta, "m_ValueArrayDelta");
    TransferBlobArray(transfer, m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    // Version 1 had one switch for both.
    if (transfer.IsVersionAtMost(1))
        m_LoopTime = m_LoopBlend;
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_StartAtOrigin, "m_StartAtOrigin");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    transfer.Align();

    // Version 3 inserted three slots at 48: the entries from there move up,
    // the highest first; 48-50 keep what was read.
    if (transfer.IsVersionAtMost(2))
        for (int32_t i = 157; i >= 48; --i)
            m_IndexArray[i + 3] = m_IndexArray[i];
}

bool StreamedClip::IsWellFormed() const
{
    const uint32_t* words = data.begin();
    const uint64_t count = data.size();
    uint64_t keys = 0;
    for (uint64_t at = 0; at < count;)
    {
        // A single leftover word is refused here, since a header needs two.
        if (count - at < kFrameHeaderWords)
            return false;
        const uint64_t frameKeys = words[at + 1];
        at += kFrameHeaderWords;
        // Dividing the remaining words avoids multiplying an unchecked count. With 12 words, 10
        // remain after the header, so at most two keys fit.
        if (frameKeys > (count - at) / kKeyWords)
            return false;
        for (uint64_t key = 0; key < frameKeys; ++key, at += kKeyWords)
            if (words[at] >= curveCount)
                return false;
        keys += frameKeys;
    }
    // This ties the curve count to the size of the data, which matters because CreateClipMemory
    // sizes its cache from it. It counts keys, not distinct curves; an empty stream passes only
    // with a curve count of 0.
    return curveCount <= keys;
}

bool ClipMuscleConstant::IsConsistent() const
{
    const Clip* clip = m_Clip.Get();
    if (clip != nullptr && !clip->m_StreamedClip.IsWellFormed())
        return false;
    // Without a clip the count is 0, so both value arrays must be empty and every slot must be -1.
    const uint64_t valueCount = clip != nullptr ? clip->GetValueCount() : 0;
    // One start and stop per value, and one reference value per value when
    // there are any: this also bounds the curve counts by what was read.
    if (m_ValueArrayDelta.size() != valueCount)
        return false;
    if (m_ValueArrayReferencePose.size() != 0 && m_ValueArrayReferencePose.size() != valueCount)
        return false;
    // With 2 streamed, 4 dense and 3 constant values, the count is 9 and a slot may hold -1 to 8.
    for (int32_t index : m_IndexArray)
        if (index < -1 || (index >= 0 && uint64_t(index) >= valueCount))
            return false;
    if (clip == nullptr)
        return true;
    const DenseClip& dense = clip->m_DenseClip;
    // The sign is tested first because a negative frame count would turn into a huge unsigned one.
    // The product is taken in 64 bits and cannot wrap; 3 frames of 4 curves need exactly 12
    // samples.
    if (dense.m_FrameCount < 0 || uint64_t(dense.m_FrameCount) * dense.m_CurveCount != dense.m_SampleArray.size())
        return false;
    // A clip may lack a binding table, and a table may name fewer values than the clip has, but
    // not more.
    if (const ValueArrayConstant* binding = clip->m_Binding.Get())
    {
        if (binding->m_ValueArray.size() > valueCount)
            return false;
        for (const ValueConstant& value : binding->m_ValueArray)
            if (uint64_t(value.m_Index) >= valueCount)
                return false;
    }
    return true;
}

ClipMuscleConstant* CreateClipMuscleConstant(memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipMuscleConstant), 16);
    return memory != nullptr ? new (memory) ClipMuscleConstant() : nullptr;
}

// The transfer templates are defined in this source file, so other sources can link only to the
// instantiations made here.
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Clip);
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(ClipMuscleConstant);
} // namespace kinova
