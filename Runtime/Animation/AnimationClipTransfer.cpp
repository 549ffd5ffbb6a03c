/*
 * Moves a clip's curves, bindings, events and muscle constant through whichever transfer function
 * it is handed, so one set of templates describes the layout for reading, writing, type-tree
 * building and reference remapping. AnimationClip::Transfer fixes the field order and hands
 * rotation curves and the muscle constant to helpers, while the small record types transfer their
 * own fields when the lists holding them are visited. Data stored under older format versions is
 * converted on the way in. The order of calls is part of the stored format, and some steps depend
 * on fields that earlier ones have filled.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>
#include <type_traits>

namespace
{
// Shown but not edited in the inspector.
constexpr TransferMetaFlags kNotEditableMetaFlag = 1u << 4;

// Room, beyond the object's own bytes, for the fixed records of a constant
// and their alignment: its arrays in memory never outgrow their stream size.
constexpr uint64_t kFreshMuscleClipBytes =
    sizeof(ClipMuscleConstant) + sizeof(kinova::Clip) + sizeof(kinova::ValueArrayConstant) + 64;

// A class record as its persistent ID ("Type*"); -1 for none. An ID no class
// has reads as the registry's placeholder for it.
template <class TransferFunction>
void TransferClassID(TransferFunction& transfer, const TypeRecord*& type, const char* name)
{
    // Taken from the current record, so a writer stores the real ID and a reader starts from the
    // present value.
    int32_t persistentTypeID = type != nullptr ? type->persistentTypeID : -1;
    transfer.TransferWithTypeString(persistentTypeID, name, "Type*", kNoTransferMetaFlags);
    if constexpr (TransferFunction::IsReading())
    {
        // A field that was not read leaves the caller's record as it was.
        if (!transfer.DidReadLastField())
            return;
        // Cleared before the lookup, so both an ID of -1 and an absent registry end in null rather
        // than in the previous class.
        type = nullptr;
        if (persistentTypeID == -1)
            return;
        if (TypeRegistry* registry = GetTypeRegistryPtr())
        {
            type = registry->FindTypeByPersistentID(persistentTypeID);
            if (type == nullptr)
                type = registry->FindTypeByPersistentIDLocked(persistentTypeID);
        }
    }
}

// Byte size of the object being read, used as a plausibility limit for sizes found inside it.
// Transfers that do not read have no stored object and get 0, which leaves only the fixed
// allowance the caller adds.
template <class TransferFunction> uint64_t StoredObjectSize(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsConvertingReader())
        return transfer.GetDataSize();
    else if constexpr (TransferFunction::IsReading())
        return transfer.GetCacheReader().GetRangeEnd() - transfer.GetCacheReader().GetRangeStart();
    else
        return 0;
}

struct MotionToRoot
{
    const char* from;
    const char* to;
};
// No target name is also a source name, so an attribute that has been renamed can't match again on
// a later pass.
constexpr MotionToRoot kMotionToRoot[] = {
    {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
    {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
};
} // namespace

// What a property curve names after its keys.
template <class TransferFunction, class Record> void TransferPropertyBinding(TransferFunction& transfer, Record& record)
{
    // FloatCurve and PPtrCurve both end with these four fields in this order; a change here alters
    // the stored layout of both.
    transfer.Transfer(record.attribute, "attribute");
    transfer.Transfer(record.path, "path");
    TransferClassID(transfer, record.classID, "classID");
    transfer.Transfer(record.script, "script");
}

template <class TransferFunction> void QuaternionCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
}
// The template body lives in this source file, so its instantiations have to be made here for code
// elsewhere to link against.
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(QuaternionCurve);

template <class TransferFunction> void Vector3Curve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Vector3Curve);

template <class TransferFunction> void FloatCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    TransferPropertyBinding(transfer, *this);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(FloatCurve);

template <class TransferFunction> void PPtrKeyframe::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(value, "value");
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(PPtrKeyframe);

template <class TransferFunction> void PPtrCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    // Pads between the key array and the binding fields. FloatCurve::Transfer has no such step, so
    // the two layouts are not interchangeable.
    transfer.Align();
    TransferPropertyBinding(transfer, *this);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(PPtrCurve);

template <class TransferFunction> void GenericBinding::Transfer(TransferFunction& transfer)
{
    // Declared ahead of the fields because the IsVersionAtMost test below selects how the type is
    // stored.
    transfer.SetVersion(2);
    transfer.Transfer(path, "path");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(script, "script");
    if (transfer.IsVersionAtMost(1))
    {
        // Version 1 stored the class itself.
        const TypeRecord* type = nullptr;
        // The ID is resolved to a class record and then turned back into a number: -1 gives a null
        // record and so a typeID of -1. When the field was not read, typeID keeps its value.
        TransferClassID(transfer, type, "classID");
        if (transfer.DidReadLastField())
            typeID = type != nullptr ? type->persistentTypeID : -1;
    }
    else
        transfer.Transfer(typeID, "typeID");
    transfer.Transfer(customType, "customType");
    transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    transfer.Align();
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(GenericBinding);

template <class TransferFunction> void AnimationClipBindingConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(genericBindings, "genericBindings");
    transfer.Align();
    transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    transfer.Align();
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimationClipBindingConstant);

template <class TransferFunction> void AnimationEvent::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(functionName, "functionName");
    transfer.Transfer(data, "data");
    transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
    transfer.Transfer(floatParameter, "floatParameter");
    transfer.Transfer(intParameter, "intParameter");
    transfer.Transfer(messageOptions, "messageOptions");
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimationEvent);

// Fills out with one compressed curve per rotation curve at the same index;
// DecompressRotationCurves relies on that pairing to restore them. The clip's own curves are left
// unchanged.
void AnimationClip::CompressRotationCurves(CurveList<CompressedAnimationCurve>& out) const
{
    out.resize(m_RotationCurves.size());
    // Reported once per call, however many curves start early.
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        // The key count is tested before GetKey(0), so an empty curve is never indexed. Only the
        // first key is examined, with a small tolerance: a start at -0.5 is reported, one at
        // -0.000001 is taken as zero.
        if (!warned && m_RotationCurves[i].curve.GetKeyCount() != 0 &&
            m_RotationCurves[i].curve.GetKey(0).time < -1e-5f)
        {
            LogReportFormat(kLogModeLog, GetInstanceID(),
                            "Animation Clip %s contains negative time keys. Its compressed rotation curves count "
                            "time from the earliest key, which moves every key of such a curve later.",
                            GetName());
            warned = true;
        }
        out[i].CompressQuatCurve(m_RotationCurves[i]);
    }
}

void AnimationClip::DecompressRotationCurves(const CurveList<CompressedAnimationCurve>& in)
{
    m_RotationCurves.resize(in.size());
    // Releases the spare capacity left when the clip previously held more curves than are being
    // read now.
    m_RotationCurves.shrink_to_fit();
    size_t corrupt = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (!in[i].DecompressQuatCurve(m_RotationCurves[i]))
        {
            // A curve whose packed arrays disagree keeps no keys.
            m_RotationCurves[i] = QuaternionCurve();
            // The path survives the reset, so the emptied curve still names its target and later
            // curves keep their index.
            m_RotationCurves[i].path = in[i].m_Path;
            ++corrupt;
        }
        // The keys have just been replaced, whether by unpacking or by the reset, so anything
        // cached from the former ones must go.
        m_RotationCurves[i].curve.ResetCaches();
    }
    if (corrupt != 0)
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Animation clip '%s': %zu compressed rotation curves disagree on their key count and were "
                        "read empty",
                        GetName(), corrupt);
}

// Rewrites motion attributes to their root names in place. On an Animator record "MotionT.x"
// becomes "RootT.x"; the same attribute on a record of another class is left alone, because the
// class pointer is compared first.
void AnimationClip::RenameMotionCurvesToRoot()
{
    for (FloatCurve& record : m_FloatCurves)
    {
        if (record.classID != &TypeRecords::Animator)
            continue;
        for (const MotionToRoot& name : kMotionToRoot)
            if (std::strcmp(record.attribute.c_str(), name.from) == 0)
            {
                record.attribute = name.to;
                break;
            }
    }
}

// Visits the plain list and then the compressed one, whichever of them the clip uses, so the
// layout stays the same. The unused list passes through an empty local, and whatever a reader
// finds there is discarded. m_Compressed must already hold its final value, since it picks the
// branch.
template <class TransferFunction> void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    if (!m_Compressed)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
        transfer.Align();
        CurveList<CompressedAnimationCurve> dropped;
        transfer.Transfer(dropped, "m_CompressedRotationCurves", kHideInEditorMask);
        transfer.Align();
        return;
    }
    QuaternionCurves dropped;
    transfer.Transfer(dropped, "m_RotationCurves", kHideInEditorMask);
    transfer.Align();
    // With this flag a compressed clip transfers neither the compressed field nor its padding, and
    // m_RotationCurves stays untouched. Uncompressed clips returned earlier and are not affected.
    if ((transfer.GetFlags() & kTransferSkipCompressedRotationCurves) != 0)
        return;
    CurveList<CompressedAnimationCurve> compressed;
    // Packing is done only for a writer; other transfers see an empty list that merely describes
    // the field.
    if constexpr (TransferFunction::IsWriting())
        CompressRotationCurves(compressed);
    transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
    transfer.Align();
    // Without the DidReadLastField check, an absent field would replace the clip's rotation curves
    // with an empty list.
    if constexpr (TransferFunction::IsReading())
        if (transfer.DidReadLastField())
            DecompressRotationCurves(compressed);
}

template <class TransferFunction> void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    // The user data points at the clip's allocator only while the muscle constant is transferred.
    // The caller's pointer is put back at the end, so a return added in between would have to
    // restore it too.
    void* previousUserData = transfer.GetUserData();
    transfer.SetUserData(&m_ClipAllocator);
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if constexpr (TransferFunction::IsTypeTreeBuilder())
    {
        // Describing the layout needs just a temporary instance, so building a type tree neither
        // allocates from the clip's allocator nor sets m_MuscleClip.
        ClipMuscleConstant fresh;
        transfer.Transfer(fresh, "m_MuscleClip");
    }
    else
    {
        // An existing constant is reused and filled in place. The size is compared in 64 bits, so
        // adding the allowance can't wrap: a claim of 4,000,000,000 bytes in a 10,000-byte object
        // reserves nothing. Writers come through here as well, so a clip without a constant is
        // given a fresh one.
        if (m_MuscleClip == nullptr)
        {
            // The stored size is only a hint: a size no file of this object's
            // size can need reserves nothing, and the blocks come on demand.
            if (uint64_t(m_MuscleClipSize) <= StoredObjectSize(transfer) + kFreshMuscleClipBytes)
                m_ClipAllocator.Reserve(m_MuscleClipSize);
            m_MuscleClip = kinova::CreateClipMuscleConstant(m_ClipAllocator);
        }
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        if constexpr (TransferFunction::IsReading())
        {
            // A constant that could not be created counts as inconsistent and takes the second
            // message below. The stream is tested first because its message is more specific, and
            // at most one of the two is logged.
            m_MuscleClipConsistent = m_MuscleClip != nullptr && m_MuscleClip->IsConsistent();
            const kinova::Clip* values = m_MuscleClip != nullptr ? m_MuscleClip->m_Clip.Get() : nullptr;
            if (values != nullptr && !values->m_StreamedClip.IsWellFormed())
                LogReportFormat(kLogModeError, GetInstanceID(),
                                "Animation clip '%s': its streamed keys do not fit their stream (%u words for %u "
                                "curves); it is not played",
                                GetName(), values->m_StreamedClip.data.size(), values->m_StreamedClip.curveCount);
            else if (!m_MuscleClipConsistent)
                LogReportFormat(kLogModeError, GetInstanceID(),
                                "Animation clip '%s': its muscle clip refers to values it does not hold; it is not "
                                "played",
                                GetName());
        }
    }
    transfer.SetUserData(previousUserData);
}

template <class TransferFunction> void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Set before the version tests further down, which convert older data.
    transfer.SetVersion(6);

    // Remapping visits just these four members and leaves. A new member that holds object
    // references has to be added here as well as to the full list below, or its references will
    // not be remapped.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // Only these hold references.
        transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
        transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideInEditorMask);
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
        transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
        return;
    }

    transfer.Transfer(m_Legacy, "m_Legacy");
    // Has to precede TransferRotationCurves, which branches on it.
    transfer.Transfer(m_Compressed, "m_Compressed", kNotEditableMetaFlag);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kNotEditableMetaFlag);
    transfer.Align();
    if (transfer.IsVersionAtMost(5))
    {
        // Clips before version 6 named their player instead.
        int32_t animationType = 1;
        // Overrides the m_Legacy value transferred above: a stored 1 gives a legacy clip and 2
        // does not. The local starts at 1, so data lacking the field also becomes legacy.
        transfer.Transfer(animationType, "m_AnimationType");
        m_Legacy = animationType == 1;
    }

    TransferRotationCurves(transfer);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideInEditorMask);
    transfer.Align();

    transfer.Transfer(m_SampleRate, "m_SampleRate");
    // Passing through a 32-bit local keeps the stored width independent of the member's type. If
    // nothing is read, the member gets its own value back.
    int32_t wrapMode = m_WrapMode;
    transfer.Transfer(wrapMode, "m_WrapMode");
    m_WrapMode = wrapMode;
    transfer.Transfer(m_Bounds, "m_Bounds");

    TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
    transfer.Align();

    // Runs after m_FloatCurves has been transferred, since it edits those records. A version 4
    // clip without human motion is renamed here, while a version 5 clip keeps its names and gets
    // only the m_AnimationType conversion.
    if (transfer.IsVersionAtMost(4) && !IsHumanMotion())
        RenameMotionCurvesToRoot();
    // Checked last, so an error in any field above is covered. It only reports: nothing read so
    // far is rolled back.
    if constexpr (TransferFunction::IsReading() && !TransferFunction::IsConvertingReader())
        if (transfer.GetCacheReader().HasError())
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "Animation clip '%s' ends early or holds counts beyond its data; it keeps what was read",
                            GetName());
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimationClip);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
