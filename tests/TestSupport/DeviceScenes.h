#pragma once

// Pixel scenes that more than one graphics device draws: a 64 x 64 target
// cleared to opaque black, geometry of position and colour in clip space
// (identity world, view and projection in OpenGL's conventions), and the
// image each scene must give, rows from the bottom as GL reads them. The
// OpenGL ES device's tests draw them, and the Metal device's draw the same
// scenes and compare against the same images.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace devicescenes
{
constexpr int kSceneSize = 64;

typedef std::array<uint8_t, 4> ScenePixel;
typedef std::vector<ScenePixel> SceneImage;

// Position (3 floats) and colour (4 bytes) in one stream of 16 bytes.
struct SceneVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};
static_assert(sizeof(SceneVertex) == 16);

// The pixel centre's position in clip space.
inline float SceneClip(int pixel)
{
    return (float(pixel) + 0.5f) / float(kSceneSize) * 2.0f - 1.0f;
}

// Every pixel whose centre the function paints.
inline SceneImage PaintScene(const std::function<ScenePixel(float x, float y)>& paint)
{
    SceneImage image(size_t(kSceneSize) * kSceneSize);
    for (int y = 0; y < kSceneSize; ++y)
        for (int x = 0; x < kSceneSize; ++x)
            image[size_t(y) * kSceneSize + size_t(x)] = paint(SceneClip(x), SceneClip(y));
    return image;
}

// Barycentric weights of a point in the triangle (clockwise a, b, c).
inline bool SceneWeights(float px, float py, const float (&a)[2], const float (&b)[2], const float (&c)[2],
                         float (&w)[3])
{
    const float area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    w[0] = ((b[0] - px) * (c[1] - py) - (c[0] - px) * (b[1] - py)) / area;
    w[1] = ((c[0] - px) * (a[1] - py) - (a[0] - px) * (c[1] - py)) / area;
    w[2] = 1.0f - w[0] - w[1];
    return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
}

// Clockwise from the bottom left: the engine's front faces.
inline std::vector<SceneVertex> SceneQuad(float x0, float y0, float x1, float y1, float z, ScenePixel c)
{
    return {{x0, y0, z, c[0], c[1], c[2], c[3]},
            {x0, y1, z, c[0], c[1], c[2], c[3]},
            {x1, y1, z, c[0], c[1], c[2], c[3]},
            {x1, y0, z, c[0], c[1], c[2], c[3]}};
}
inline const std::vector<uint16_t> kSceneQuadIndices = {0, 1, 2, 0, 2, 3};
// The same quad the other way round: a back face.
inline const std::vector<uint16_t> kSceneBackQuadIndices = {0, 2, 1, 0, 3, 2};

// One triangle with a red, a green and a blue corner, interpolated. Pixels
// near its edges may go either way: TriangleSceneCompared takes the
// expected value there.
constexpr float kTriangleA[2] = {-0.8f, -0.8f};
constexpr float kTriangleB[2] = {0.0f, 0.8f};
constexpr float kTriangleC[2] = {0.8f, -0.8f};

inline std::vector<SceneVertex> TriangleSceneVertices()
{
    return {{kTriangleA[0], kTriangleA[1], 0, 255, 0, 0, 255},
            {kTriangleB[0], kTriangleB[1], 0, 0, 255, 0, 255},
            {kTriangleC[0], kTriangleC[1], 0, 0, 0, 255, 255}};
}

inline SceneImage TriangleSceneExpected()
{
    return PaintScene(
        [](float x, float y)
        {
            float w[3];
            if (!SceneWeights(x, y, kTriangleA, kTriangleB, kTriangleC, w))
                return ScenePixel{0, 0, 0, 255};
            return ScenePixel{uint8_t(std::lround(w[0] * 255)), uint8_t(std::lround(w[1] * 255)),
                              uint8_t(std::lround(w[2] * 255)), 255};
        });
}

inline SceneImage TriangleSceneCompared(SceneImage frame)
{
    const SceneImage expected = TriangleSceneExpected();
    for (int y = 0; y < kSceneSize; ++y)
        for (int x = 0; x < kSceneSize; ++x)
        {
            float w[3];
            SceneWeights(SceneClip(x), SceneClip(y), kTriangleA, kTriangleB, kTriangleC, w);
            if (std::fabs(w[0]) < 0.04f || std::fabs(w[1]) < 0.04f || std::fabs(w[2]) < 0.04f)
                frame[size_t(y) * kSceneSize + size_t(x)] = expected[size_t(y) * kSceneSize + size_t(x)];
        }
    return frame;
}

// Two overlapping quads under a depth test of "less", depth written: red,
// drawn first, is nearer (z -0.5) than green (z 0.5), drawn over it.
inline std::vector<SceneVertex> DepthSceneNearQuad()
{
    return SceneQuad(-0.75f, -0.75f, 0.25f, 0.25f, -0.5f, {255, 0, 0, 255});
}
inline std::vector<SceneVertex> DepthSceneFarQuad()
{
    return SceneQuad(-0.25f, -0.25f, 0.75f, 0.75f, 0.5f, {0, 255, 0, 255});
}
inline SceneImage DepthSceneExpected()
{
    return PaintScene(
        [](float x, float y)
        {
            if (x > -0.75f && x < 0.25f && y > -0.75f && y < 0.25f)
                return ScenePixel{255, 0, 0, 255};
            if (x > -0.25f && x < 0.75f && y > -0.25f && y < 0.75f)
                return ScenePixel{0, 255, 0, 255};
            return ScenePixel{0, 0, 0, 255};
        });
}

// Back-face culling: a front-facing quad on the left, a back-facing one
// (kSceneBackQuadIndices) on the right.
inline std::vector<SceneVertex> CullingSceneFrontQuad()
{
    return SceneQuad(-0.9f, -0.5f, -0.1f, 0.5f, 0, {255, 255, 0, 255});
}
inline std::vector<SceneVertex> CullingSceneBackQuad()
{
    return SceneQuad(0.1f, -0.5f, 0.9f, 0.5f, 0, {0, 255, 255, 255});
}
inline SceneImage CullingSceneExpected()
{
    return PaintScene(
        [](float x, float y) {
            return x > -0.9f && x < -0.1f && y > -0.5f && y < 0.5f ? ScenePixel{255, 255, 0, 255}
                                                                   : ScenePixel{0, 0, 0, 255};
        });
}

// One dynamic batch of the same quad moved by three world matrices.
constexpr float kBatchSceneOffsets[3][2] = {{-0.6f, -0.6f}, {0.0f, 0.0f}, {0.6f, 0.6f}};
inline std::vector<SceneVertex> BatchSceneQuad()
{
    return SceneQuad(-0.2f, -0.2f, 0.2f, 0.2f, 0, {255, 128, 0, 255});
}
inline SceneImage BatchSceneExpected()
{
    return PaintScene(
        [](float x, float y)
        {
            for (const auto& offset : kBatchSceneOffsets)
                if (std::fabs(x - offset[0]) < 0.2f && std::fabs(y - offset[1]) < 0.2f)
                    return ScenePixel{255, 128, 0, 255};
            return ScenePixel{0, 0, 0, 255};
        });
}
} // namespace devicescenes
