#include "Runtime/Graphics/Mesh/VertexFormat.h"

// The static vertex formats that the engine's drawing units register, for the
// units not built yet: blits (mask 9, and 13 and 143 beside it), sprites (13,
// 15, 141, 143), lens flares and halos (13 twice), GUI textures and the skybox
// (13 each) and the rest of the engine's seventeen (13, 15, 143, 2);
// the shader warm-up registers its own (159). Each stands for one unit's registration; a unit
// that lands defines its own object and takes its entry out of this table.
// They are found by mask (StaticVertexFormat::Find).
namespace
{
StaticVertexFormat s_EngineStaticFormats[] = {
    StaticVertexFormat(9),   StaticVertexFormat(13),  StaticVertexFormat(13),  StaticVertexFormat(13),
    StaticVertexFormat(13),  StaticVertexFormat(13),  StaticVertexFormat(13),  StaticVertexFormat(13),
    StaticVertexFormat(15),  StaticVertexFormat(15),  StaticVertexFormat(141), StaticVertexFormat(143),
    StaticVertexFormat(143), StaticVertexFormat(143), StaticVertexFormat(2),
};
static_assert(sizeof(s_EngineStaticFormats) / sizeof(s_EngineStaticFormats[0]) == 15);
} // namespace
