#include "Runtime/Graphics/Mesh/VertexFormat.h"

// The static vertex formats that the engine's drawing units register, for the
// units not built yet: GUI textures (13) and the rest of the engine's seventeen (13,
// 15, 143, 2); blits (9, 13, 143), the sprite drawing (13, 15, 141, 143), lens flares and halos (13 twice) and the
// shader warm-up (159) register their own. Each stands for one unit's registration; a unit that lands defines its own
// object and takes its entry out of this table. They are found by mask (StaticVertexFormat::Find).
namespace
{
StaticVertexFormat s_EngineStaticFormats[] = {
    StaticVertexFormat(13),  StaticVertexFormat(13), StaticVertexFormat(15),
    StaticVertexFormat(143), StaticVertexFormat(2),
};
static_assert(sizeof(s_EngineStaticFormats) / sizeof(s_EngineStaticFormats[0]) == 5);
} // namespace
