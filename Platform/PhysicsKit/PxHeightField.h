#pragma once

#include "Platform/PhysicsKit/KitCore.h"
#include "Platform/PhysicsKit/PxPhysics.h"

// A height field: rows (along x) by columns (along z) of 16-bit height
// samples. Shapes scale it each on their own and keep it alive after
// release.
namespace physicskit
{
struct PxHeightFieldFormat
{
    enum Enum : PxI32
    {
        // A 16-bit height and two material bytes per sample.
        eS16_TM = 1
    };
};

struct PxHeightFieldSample
{
    PxI16 height = 0;
    PxU8 materialIndex0 = 0;
    PxU8 materialIndex1 = 0;
};

struct PxStridedData
{
    PxU32 stride = 0;
    const void* data = nullptr;
};

// Samples row by row: sample (r, c) at data + (r * nbColumns + c) * stride.
struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    PxStridedData samples;
};

class PxHeightField
{
public:
    // Drops the user's reference.
    void release();
    PxU32 getReferenceCount() const { return m_refCount; }
    PxU32 getNbRows() const { return m_rows; }
    PxU32 getNbColumns() const { return m_columns; }
    PxI16 getSample(PxU32 row, PxU32 column) const { return m_heights[size_t(column) * m_rows + row]; }
    PxI16 getMinHeight() const { return m_minHeight; }
    PxI16 getMaxHeight() const { return m_maxHeight; }
    // Column by column (Bullet's layout).
    const PxI16* heights() const { return m_heights.data(); }

private:
    friend class PxPhysics;
    friend class PxShape;
    PX_KIT_ALLOCATED;
    template <typename> friend class KitRegistry;
    PxHeightField() = default;
    ~PxHeightField() = default;
    void acquire() { ++m_refCount; }
    void releaseReference();

    PxPhysics* m_physics = nullptr;
    PxU32 m_rows = 0, m_columns = 0;
    // Column by column: Bullet's layout.
    KitVector<PxI16> m_heights;
    PxI16 m_minHeight = 0, m_maxHeight = 0;
    PxU32 m_refCount = 1;
    PxU32 m_registryIndex = 0;
    bool m_userReleased = false;
};
} // namespace physicskit
