/*
 * Reads and writes the stored form of a Transform and repairs it afterwards. Transfer moves the
 * local values through the serialized copies, then the child and father references;
 * CheckConsistency then works on those same fields, making the numbers usable and the two sides of
 * each parent-child link agree. Child references that fail to resolve are deliberately kept as
 * null entries by the first so that the second can report and drop them.
 */
#include "Runtime/Core/Transform/Transform.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>
#include <cstring>

CORVA_IMPLEMENT_OBJECT_SERIALIZE(Transform)

template <class TransferFunction> void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The hierarchy holds the current values; the copies are what is stored.
    if constexpr (TransferFunction::IsWriting())
        CopyTRSToSerializedFields();

    transfer.Transfer(m_LocalRotation, "m_LocalRotation");
    transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    transfer.Transfer(m_LocalScale, "m_LocalScale");

    // A cloning transfer carries the local values alone; child and father links are left
    // untouched.
    if ((transfer.GetFlags() & kTransferCloning) != 0)
        return;

    dynamic_array<PPtr<Transform>> children(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        children.resize(m_Children.size(), true);
        for (size_t i = 0; i < m_Children.size(); ++i)
            children[i] = PPtr<Transform>(m_Children[i]);
    }
    // A converting reader reports whether it got the field. If it did not, resolve below stays
    // false and the existing m_Children survives instead of being resized to an empty list.
    bool read = true;
    if constexpr (TransferFunction::IsConvertingReader())
        read = transfer.Transfer(children, "m_Children", kHideInEditorMask | kStrongPPtrMask);
    else
        transfer.Transfer(children, "m_Children", kHideInEditorMask | kStrongPPtrMask);
    transfer.Align();
    bool resolve = TransferFunction::IsReading() && read;
    // A remapping pass visits the references too, but the child pointers are rebuilt only if it
    // writes the remapped ids back.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        resolve = transfer.IsWritingBack();
    if (resolve)
    {
        // Children that do not resolve stay as empty entries for the consistency check.
        m_Children.resize(children.size(), nullptr, true);
        for (size_t i = 0; i < children.size(); ++i)
            m_Children[i] = ResolveReferenceForTransfer<Transform>(children[i].GetInstanceID(), transfer.GetFlags());
    }

    TransferObjectPointer(transfer, m_Father, "m_Father", kHideInEditorMask);
}

// Rect transforms transfer the transform's fields first.
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Transform);

namespace
{
// Exponent bits all ones: an infinity or a NaN.
void ClearNonFinite(float& value)
{
    // The bits are copied out and tested as an integer, so the check does not rely on
    // floating-point comparisons with a NaN.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if ((bits & 0x7F800000u) == 0x7F800000u)
        value = 0.0f;
}
} // namespace

void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    for (int i = 0; i < 4; ++i)
        ClearNonFinite(m_LocalRotation[i]);
    for (int i = 0; i < 3; ++i)
    {
        ClearNonFinite(m_LocalPosition[i]);
        ClearNonFinite(m_LocalScale[i]);
    }

    // Measured after the non-finite components became 0, so a rotation made of NaNs arrives here
    // with length 0 and turns into the identity. A stored (0, 0, 0, 2) has length 2 and becomes
    // (0, 0, 0, 1).
    const float length = Magnitude(m_LocalRotation);
    if (length < 1e-5f)
        m_LocalRotation = Quaternionf::identity;
    else
        m_LocalRotation = m_LocalRotation / length;

    // A father that does not list this transform gets it appended as its last child.
    if (m_Father != nullptr && m_Father->FindChild(this) == m_Father->m_Children.end())
        m_Father->m_Children.push_back(this);

    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            LogReport(kLogModeError, "CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            // No increment after an erase: the next entry has moved into position i.
            continue;
        }
        if (child->m_Father != this)
        {
            LogReport(kLogModeError, "CheckConsistency: Transform child has another parent", child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        // The first occurrence keeps its place in the child order; later duplicates go.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            LogReport(kLogModeError,
                      "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links "
                      "from parent",
                      child->GetInstanceID());
        ++i;
    }
}
