/*
 * Copies a caller's height samples into a reference-counted height field and deletes it when the
 * last reference goes. Creation checks the description, turns row order into column order and
 * records the lowest and highest height on the way. The field starts with one reference, the
 * user's, which release gives up once; other holders keep the field registered and alive until
 * they let go too.
 */
#include "Platform/PhysicsKit/PxHeightField.h"

#include <algorithm>
#include <cstring>

namespace physicskit
{
PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& desc)
{
    const char* call = "PxPhysics::createHeightField";
    if (!m_live)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION, "%s: physics is released", call);
    if (!m_heightFields)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION, "%s: height fields are not registered", call);
    if (desc.format != PxHeightFieldFormat::eS16_TM || desc.nbRows < 2 || desc.nbColumns < 2 ||
        desc.samples.data == nullptr || desc.samples.stride < sizeof(PxHeightFieldSample))
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER,
                      "%s: at least 2 x 2 samples of the 16-bit format are needed", call);
    // Widening comes before the multiplication: in 32 bits, 65536 x 65536 would wrap to 0 and
    // pass.
    if (size_t(desc.nbRows) * desc.nbColumns > (1u << 28))
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "%s: too many samples", call);
    PxHeightField* field = KitNew<PxHeightField>("PxHeightField");
    if (field == nullptr)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "%s: out of memory", call);
    field->m_physics = this;
    field->m_rows = desc.nbRows;
    field->m_columns = desc.nbColumns;
    field->m_heights.resize(size_t(desc.nbRows) * desc.nbColumns);
    const unsigned char* samples = static_cast<const unsigned char*>(desc.samples.data);
    // Reversed limits, so the first sample replaces both.
    PxI16 lo = 32767, hi = -32768;
    for (PxU32 r = 0; r < desc.nbRows; ++r)
        for (PxU32 c = 0; c < desc.nbColumns; ++c)
        {
            PxHeightFieldSample sample;
            // Copying bytes works for any stride, even one that leaves samples unaligned.
            std::memcpy(&sample, samples + (size_t(r) * desc.nbColumns + c) * desc.samples.stride, sizeof(sample));
            // Only the height is kept. With 2 rows and 3 columns, sample (0, 1) is read from index
            // 1 and stored at 1 * 2 + 0 = 2, where getSample looks for it.
            field->m_heights[size_t(c) * desc.nbRows + r] = sample.height;
            lo = std::min(lo, sample.height);
            hi = std::max(hi, sample.height);
        }
    field->m_minHeight = lo;
    field->m_maxHeight = hi;
    m_heightFieldObjects.add(field);
    return field;
}

void PxHeightField::release()
{
    if (m_userReleased)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION,
                      "PxHeightField::release: the height field is already released");
    m_userReleased = true;
    releaseReference();
}

void PxHeightField::releaseReference()
{
    if (--m_refCount != 0)
        return;
    // Must precede the deletion, since the registry reads the index stored in the object.
    m_physics->m_heightFieldObjects.remove(this);
    KitDelete(this);
}
} // namespace physicskit
