#include "Runtime/Services/SpriteOutline/SpriteOutlinePaths.h"

#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/SpriteOutline/OutlineGenerator.h"

#include <algorithm>

void GenerateSpriteOutlinePaths(const ColorRGBA32* pixels, int32_t width, int32_t height, int32_t alphaTolerance,
                                int32_t holeDetection, int32_t extrusion, float detail, const Vector2f& pivot,
                                float pixelsPerUnit, dynamic_array<dynamic_array<Vector2f>>& outPaths)
{
    outPaths.clear();
    if (pixels == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError,
                            "Sprite outline generation failed - could not read texture pixel data. Did you forget to "
                            "make the texture readable?");

    int32_t pixelExtrusion = extrusion == 0 ? 1 : (extrusion >= 1 && extrusion <= 32 ? extrusion : 32);
    float reduction = detail >= 0.0f ? 1.0f - std::min(detail, 1.0f) : detail;

    OutlineGenerator generator;
    generator.Generate(pixels, width, height, alphaTolerance, holeDetection, pixelExtrusion,
                       OutlinePath::kMethodVertexRemoval, reduction, 1.0f);

    const MemLabel label = outPaths.get_memory_label();
    outPaths.resize(generator.GetPathCount(), dynamic_array<Vector2f>(label), true);
    for (size_t i = 0; i < generator.GetPathCount(); ++i)
    {
        OutlinePath path = generator.GetPath(i);
        dynamic_array<Vector2f>& out = outPaths[i];
        out.reserve(path.points.size());
        for (const OutlinePoint& p : path.points)
            out.push_back(Vector2f((p.x - pivot.x) / pixelsPerUnit, (p.y - pivot.y) / pixelsPerUnit));
    }
}
