/*
 * The same bytes are read three times, each time into a new animator: in native order,
 * byte-swapped, and through a type tree built here. After each read ReadAnimator checks the two
 * modes, then InitialiseOnHierarchy copies the fields onto a second animator that sits on real
 * game objects and initialises that one. The animator that was read is never initialised itself.
 */
#pragma once

#include "Runtime/Animation/Animator.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include <cstdint>
#include <cstdlib>

// Outside bytes as a stored Animator, read in both byte orders and through
// the version-2 layout: whatever the bytes, the update and culling modes are
// inside 0-2 afterwards, and an animator on a small hierarchy given the
// fields that came in initialises its bindings.
namespace animatorfuzz
{
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline Animator* NewAnimator()
{
    return static_cast<Animator*>(
        CreateObjectFromType(&TypeRecords::Animator, 0, kMemBaseObject, kCreateObjectDefault));
}

inline dynamic_array<uint8_t> Write(Animator& animator)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(kNoTransferOptions);
    writer.GetCacheWriter().Begin(cacher);
    animator.VirtualTransfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// This ends with the transfer and runs no later load step, so ReadAnimator's range checks see the
// modes exactly as the transfer left them.
template <class Reader> void Read(Animator& animator, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    Reader reader(kNoTransferOptions, animator.GetInstanceID());
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    animator.VirtualTransfer(reader);
    reader.GetCacheReader().End();
}

// The layout of version 2: the behaviour's fields, the two references, the
// two modes and "m_AnimatePhysics".
inline void BuildVersionTwoTree(TypeTree& tree)
{
    // The calls below are the layout: their order is the order in which the fields are expected in
    // the bytes, so moving one changes how the input is read.
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    auto field = [&](const char* name, const char* type, int32_t size)
    {
        builder.BeginField(name, type, nullptr, 0);
        // The size is set between BeginField and EndField, while the new node is still the
        // builder's current one.
        tree.GetNode(builder.GetCurrent()).m_ByteSize = size;
        builder.EndField();
    };
    auto reference = [&](const char* name, const char* type)
    {
        builder.BeginField(name, type, nullptr, 0);
        // The two members take 4 and 8 bytes, so a reference covers 12 bytes of input.
        field("m_FileID", "int", 4);
        field("m_PathID", "SInt64", 8);
        builder.EndField();
    };
    builder.BeginField("Base", "Animator", nullptr, 0);
    // The version belongs to the open "Base" node, so it is set before the first child is begun.
    builder.SetVersion(2);
    reference("m_GameObject", "PPtr<GameObject>");
    field("m_Enabled", "UInt8", 1);
    // One-byte fields are followed by an alignment, so the reference after "m_Enabled" does not
    // start right behind its single byte.
    builder.Align();
    reference("m_Avatar", "PPtr<Avatar>");
    reference("m_Controller", "PPtr<RuntimeAnimatorController>");
    field("m_CullingMode", "int", 4);
    field("m_UpdateMode", "int", 4);
    field("m_AnimatePhysics", "bool", 1);
    builder.Align();
    builder.EndField();
}

inline void ReadConverting(Animator& animator, const dynamic_array<uint8_t>& bytes)
{
    // The tree is declared before the reader and so outlives it, which matters because the reader
    // is set up on the tree's root.
    TypeTree tree;
    BuildVersionTwoTree(tree);
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    TypeTreeConvertingReader reader;
    reader.SetupRead(tree.Root(), 0, bytes.size(), kNoTransferOptions, animator.GetInstanceID())
        .Begin(cacher, 0, bytes.size());
    animator.VirtualTransfer(reader);
    reader.End();
}

// The fields that came in, on an animator of Root > A > B.
inline void InitialiseOnHierarchy(const Animator& read)
{
    // The animator that was read is a bare object, so its fields are carried over to a component
    // on a hierarchy made for this one check.
    GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    GameObject* a = CreateGameObject("A", "Transform", nullptr);
    GameObject* b = CreateGameObject("B", "Transform", nullptr);
    a->GetTransformPtr()->SetParent(root->GetTransformPtr(), false);
    b->GetTransformPtr()->SetParent(a->GetTransformPtr(), false);
    Animator* animator = static_cast<Animator*>(AddComponent(*root, &TypeRecords::Animator));
    // When the component could not be added, only the hierarchy is destroyed.
    if (animator != nullptr)
    {
        animator->SetCullingMode(read.GetCullingMode());
        animator->SetUpdateMode(read.GetUpdateMode());
        animator->SetApplyRootMotion(read.GetApplyRootMotion());
        animator->SetLinearVelocityBlending(read.GetLinearVelocityBlending());
        animator->SetHasTransformHierarchy(read.GetHasTransformHierarchy());
        animator->SetAllowConstantClipSamplingOptimization(read.GetAllowConstantClipSamplingOptimization());
        // The two references travel as instance IDs, whatever the input put there; an ID need not
        // belong to a loaded object.
        animator->SetAvatarReference(read.GetAvatarReference().GetInstanceID());
        animator->SetControllerReference(read.GetControllerReference().GetInstanceID());
        // The setters come first because the check below ties the result of initialising to one of
        // the copied flags.
        animator->Initialise();
        // The avatar binding has to be built when the flag is set and must not be when it is
        // clear.
        Check(animator->GetAvatarBinding().built == read.GetHasTransformHierarchy());
    }
    // Destroying the root takes A, B and the animator component with it.
    DestroyGameObjectHierarchy(*root);
}

// With converting set, the Reader argument plays no part; ExerciseAnimator passes
// BinaryStreamReader just to fill it in.
template <class Reader> void ReadAnimator(const dynamic_array<uint8_t>& bytes, bool converting)
{
    Animator* animator = NewAnimator();
    if (converting)
        ReadConverting(*animator, bytes);
    else
        Read<Reader>(*animator, bytes);
    // The modes are plain numbers in the input, so a stored 7 or -1 has to have been brought into
    // 0-2 by the read itself.
    Check(animator->GetUpdateMode() >= 0 && animator->GetUpdateMode() <= 2);
    Check(animator->GetCullingMode() >= 0 && animator->GetCullingMode() <= 2);
    InitialiseOnHierarchy(*animator);
    DestroySingleObject(animator);
}

inline void ExerciseAnimator(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    ReadAnimator<BinaryStreamReader>(bytes, false);
    ReadAnimator<BinaryStreamReaderSwapped>(bytes, false);
    ReadAnimator<BinaryStreamReader>(bytes, true);
}
} // namespace animatorfuzz
