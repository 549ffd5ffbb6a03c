#pragma once

#include "Runtime/Graphics/Mesh/PackedBitVector.h"

namespace MeshTests
{
// Sets which path the packed-bit readers take for a test's scope; the
// processor's choice comes back however the test ends.
struct PackedBitsPath
{
    explicit PackedBitsPath(bool avx2) { SetPackedBitsUseAVX2(avx2); }
    ~PackedBitsPath() { SetPackedBitsUseAVX2(true); }
};
} // namespace MeshTests
