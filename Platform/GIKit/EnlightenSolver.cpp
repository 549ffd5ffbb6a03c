/*
 * Holds the arithmetic that the update manager's solve and the material workspace call: light
 * falloff, environment projection, cluster colours and the packed output formats.
 * ProjectEnvironmentCube folds all basis constants into its 27 coefficients, and
 * EvaluateEnvironment and EnvironmentDirection rely on that layout and order. Cluster colours must
 * pass ClusterTexturesFit before ClusterTexelColour indexes the texels. The functions keep no
 * state between calls, so threads can run them side by side on separate outputs.
 */
#include "Platform/GIKit/EnlightenSolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
// The distances run from the edge of the range down to the light itself, so entry 15 is the value
// at distance 0. The extern declaration in the header gives this const array external linkage.
const float kFalloffTableDistances[16] = {
    1.0f,        1.0f,        0.68138516f, 0.5345225f,  0.44320264f, 0.37796447f, 0.32732683f, 0.2857143f,
    0.25f,       0.2182179f,  0.18898223f, 0.1611646f,  0.13363062f, 0.104828484f, 0.071428575f, 0.0f,
};

// Walks the intervals from the far end and blends inside the one that holds x. For x = 0.25 that
// is i = 3, with squared distances 0.2857 and 0.1964, so t = 0.4 and the result lies 40% of the
// way from table[3] to table[4].
float SampleLightFalloff(const float* table, float x)
{
    if (table == nullptr || !std::isfinite(x))
        return 0.0f;
    if (x >= 1.0f)
        return table[0];
    for (int i = 0; i < 15; ++i)
    {
        const float upper = kFalloffTableDistances[i] * kFalloffTableDistances[i];
        const float lower = kFalloffTableDistances[i + 1] * kFalloffTableDistances[i + 1];
        // Entries 0 and 1 share distance 1, so their interval has no width; the last test keeps it
        // from dividing by zero. Just below x = 1 the blend therefore starts from entry 1.
        if (x >= lower && x <= upper && upper > lower)
        {
            const float t = (upper - x) / (upper - lower);
            return table[i] + t * (table[i + 1] - table[i]);
        }
    }
    return table[15];
}

static float SolverDot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The falloff and cone weight of a point or spot light at the point, with
// the unit direction towards the light; 0 outside its reach.
static float SolverLocalLightWeight(const float* lightPosition, float radius, const float* falloff,
                                    const float* position, float toLight[3])
{
    const float delta[3] = {lightPosition[0] - position[0], lightPosition[1] - position[1],
                            lightPosition[2] - position[2]};
    const float distance = std::sqrt(SolverDot3(delta, delta));
    // The negated comparisons also reject NaN. A point exactly at the light has no direction and
    // gets 0. On these returns toLight stays unset, so callers must test the weight before they
    // read it.
    if (!(radius > 0.0f) || !(distance < radius) || !(distance > 0.0f))
        return 0.0f;
    for (int i = 0; i < 3; ++i)
        toLight[i] = delta[i] / distance;
    const float ratio = distance / radius;
    return SampleLightFalloff(falloff, ratio * ratio);
}

// Each case yields a weight and a colour, and the shared tail adds their product to rgb, so calls
// for several lights accumulate. The caller clears rgb first.
void AddDirectIrradiance(const StoredLight& light, const float position[3], const float normal[3], float rgb[3])
{
    const float* colour = nullptr;
    float weight = 0.0f;
    switch (light.type)
    {
    case kLightTypeDirectional:
    {
        // The stored direction is the way the light travels, hence the minus sign: a surface
        // facing the light has a negative dot product.
        const float* d = light.directional.direction;
        weight = std::max(0.0f, -(normal[0] * d[0] + normal[1] * d[1] + normal[2] * d[2]));
        colour = light.directional.colour;
        break;
    }
    case kLightTypePoint:
    {
        float toLight[3];
        weight = SolverLocalLightWeight(light.point.position, light.point.radius, light.point.falloffTable, position,
                                        toLight);
        if (weight > 0.0f)
            weight *= std::max(0.0f, SolverDot3(normal, toLight));
        colour = light.point.colour;
        break;
    }
    case kLightTypeSpot:
    {
        float toLight[3];
        weight = SolverLocalLightWeight(light.spot.position, light.spot.radius, light.spot.falloffTable, position,
                                        toLight);
        if (weight > 0.0f)
        {
            const float cosAngle = -SolverDot3(toLight, light.spot.direction);
            const float outer = light.spot.cosOuterAngle;
            const float inner = light.spot.cosInnerAngle;
            float cone;
            // Cosines grow towards the axis, so inner is normally the larger. With outer 0.5 and
            // inner 0.7, a cosine of 0.6 gives half weight. Without a gap between the two the cone
            // gets a hard edge and the division is avoided.
            if (inner > outer)
                cone = std::clamp((cosAngle - outer) / (inner - outer), 0.0f, 1.0f);
            else
                cone = cosAngle >= outer ? 1.0f : 0.0f;
            weight *= cone * std::max(0.0f, SolverDot3(normal, toLight));
        }
        colour = light.spot.colour;
        break;
    }
    }
    // A light type without a case leaves colour null and adds nothing; a NaN weight fails the
    // comparison too.
    if (colour == nullptr || !(weight > 0.0f))
        return;
    for (int i = 0; i < 3; ++i)
        rgb[i] += colour[i] * weight;
}

// Basis constants of the shader polynomials 1, y, z, x, xy, yz, 3z^2 - 1,
// xz, x^2 - y^2, and the cosine lobe's band factors (over pi).
static const float kSolverBasis[9] = {0.28209479f,  -0.48860251f, 0.48860251f, -0.48860251f, 1.09254843f,
                                      -1.09254843f, 0.31539157f,  -1.09254843f, 0.54627422f};
// One factor per polynomial, in the order that SolverPolynomials writes: 1 for the constant, 2/3
// for the three linear terms and 1/4 for the five quadratic ones.
static const float kSolverBand[9] = {1.0f, 2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};

// The order here is shared by kSolverBasis, kSolverBand and every set of 27 coefficients, so a
// change must be made in all of them. The direction must have unit length for 3z^2 - 1 to hold.
static void SolverPolynomials(const float* n, float p[9])
{
    const float x = n[0], y = n[1], z = n[2];
    p[0] = 1.0f;
    p[1] = y;
    p[2] = z;
    p[3] = x;
    p[4] = x * y;
    p[5] = y * z;
    p[6] = 3.0f * z * z - 1.0f;
    p[7] = x * z;
    p[8] = x * x - y * y;
}

// The direction through texel (u, v) of the face, unnormalised.
static void SolverCubeDirection(int face, float u, float v, float d[3])
{
    switch (face)
    {
    case 0: d[0] = 1.0f, d[1] = -v, d[2] = -u; break;
    case 1: d[0] = -1.0f, d[1] = -v, d[2] = u; break;
    case 2: d[0] = u, d[1] = 1.0f, d[2] = v; break;
    case 3: d[0] = u, d[1] = -1.0f, d[2] = -v; break;
    case 4: d[0] = u, d[1] = -v, d[2] = 1.0f; break;
    default: d[0] = -u, d[1] = -v, d[2] = -1.0f; break;
    }
}

// Sums radiance times basis over all texels, weighted by solid angle, then scales the sums and
// folds in the band factors. Doubles keep the many small additions of a large cube accurate.
bool ProjectEnvironmentCube(int32_t resolution, const float* cube, float coefficients[27])
{
    std::memset(coefficients, 0, sizeof(float) * 27);
    if (resolution < 1 || cube == nullptr)
        return false;
    double sums[27] = {};
    double totalWeight = 0.0;
    const float step = 2.0f / float(resolution);
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < resolution; ++y)
            for (int x = 0; x < resolution; ++x)
            {
                // Samples at texel centres: with resolution 2 the step is 1 and u takes the values
                // -0.5 and 0.5.
                const float u = -1.0f + (float(x) + 0.5f) * step;
                const float v = -1.0f + (float(y) + 0.5f) * step;
                float d[3];
                SolverCubeDirection(face, u, v, d);
                // The direction is still unnormalised here because its length gives the solid
                // angle, 1 / length^3: 1 at a face's centre and about 0.19 towards a corner, where
                // the squared length nears 3.
                const float lengthSq = SolverDot3(d, d);
                const float length = std::sqrt(lengthSq);
                for (float& c : d)
                    c /= length;
                // The texel's solid angle, up to a constant factor.
                const double weight = 1.0 / (double(lengthSq) * double(length));
                totalWeight += weight;
                float p[9];
                SolverPolynomials(d, p);
                // Texels lie face by face, then row by row, four floats each; the fourth float is
                // not read.
                const float* texel = cube + (size_t(face) * size_t(resolution) * size_t(resolution) +
                                             size_t(y) * size_t(resolution) + size_t(x)) *
                                                4;
                for (int channel = 0; channel < 3; ++channel)
                    for (int k = 0; k < 9; ++k)
                        sums[channel * 9 + k] += weight * double(texel[channel]) * double(kSolverBasis[k] * p[k]);
            }
    // The weights sum to the sphere's 4 pi.
    const double scale = 4.0 * 3.14159265358979323846 / totalWeight;
    // The basis constant goes in a second time, so evaluation needs just the polynomials and the
    // constants' signs cancel. A uniform cube of value c gives c * 0.2821 * 4 pi * 0.2821 = c as
    // its constant term.
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < 9; ++k)
            coefficients[channel * 9 + k] = float(sums[channel * 9 + k] * scale) * kSolverBand[k] * kSolverBasis[k];
    return true;
}

void EvaluateEnvironment(const float coefficients[27], const float normal[3], float rgb[3])
{
    float p[9];
    SolverPolynomials(normal, p);
    for (int channel = 0; channel < 3; ++channel)
    {
        float sum = 0.0f;
        for (int k = 0; k < 9; ++k)
            sum += coefficients[channel * 9 + k] * p[k];
        // A nine-term expansion can dip below zero opposite a strong light, so negative sums are
        // cut off.
        rgb[channel] = std::max(0.0f, sum);
    }
}

void EnvironmentDirection(const float coefficients[27], float direction[3])
{
    static const float kLuminance[3] = {0.2126f, 0.7152f, 0.0722f};
    float d[3] = {0.0f, 0.0f, 0.0f};
    for (int channel = 0; channel < 3; ++channel)
    {
        // The linear coefficients are stored in the order y, z, x at 1 to 3, which is why x reads
        // index 3.
        d[0] += kLuminance[channel] * coefficients[channel * 9 + 3];
        d[1] += kLuminance[channel] * coefficients[channel * 9 + 1];
        d[2] += kLuminance[channel] * coefficients[channel * 9 + 2];
    }
    const float length = std::sqrt(SolverDot3(d, d));
    // A uniform or missing environment has no linear part, so the result is the zero vector, not a
    // division by zero.
    for (int i = 0; i < 3; ++i)
        direction[i] = length > 1e-12f ? d[i] / length : 0.0f;
}

bool ClusterTexturesFit(const ClusterAlbedoWorkspaceMaterialData& material, const uint32_t* texels, int32_t width,
                        int32_t height)
{
    // Texels are addressed by one running index, so total counts are compared, in 64 bits to keep
    // the products from overflowing.
    return texels != nullptr && width > 0 && height > 0 &&
           int64_t(material.albedoWidth) * int64_t(material.albedoHeight) <= int64_t(width) * int64_t(height) &&
           IsClusterAlbedoWorkspaceMaterialDataConsistent(material);
}

// Does no bounds check; ClusterTexturesFit must have passed. A weight that is negative or not
// finite counts as 0. It has no upper limit here, so a weight above 1 can push a channel above 1.
void ClusterTexelColour(const ClusterAlbedoWorkspaceMaterialData& material, const uint32_t* texels, uint32_t cluster,
                        float rgb[3])
{
    const uint32_t texel = texels[GetClusterAlbedoTexel(material, cluster)];
    const float stored = static_cast<const float*>(material.clusterWeights.data)[cluster];
    const float weight = std::isfinite(stored) ? std::max(0.0f, stored) : 0.0f;
    for (int i = 0; i < 3; ++i)
        rgb[i] = float((texel >> (8 * i)) & 0xFFu) / 255.0f * weight;
}

bool BuildClusterAlbedoBuffer(const ClusterAlbedoWorkspaceMaterialData& material, const uint32_t* texels,
                              int32_t width, int32_t height, uint32_t* out)
{
    if (out == nullptr || !ClusterTexturesFit(material, texels, width, height))
        return false;
    for (uint32_t c = 0; c < material.numClusters; ++c)
    {
        float rgb[3];
        ClusterTexelColour(material, texels, c, rgb);
        // Alpha is copied from the texel unweighted. The colour channels are rounded and capped at
        // 255, so a large weight cannot spill into the next byte.
        uint32_t value = texels[GetClusterAlbedoTexel(material, c)] & 0xFF000000u;
        for (int i = 0; i < 3; ++i)
            value |= uint32_t(std::min(255.0f, std::floor(rgb[i] * 255.0f + 0.5f))) << (8 * i);
        out[c] = value;
    }
    return true;
}

// Picks the exponent from the largest channel and stores all three as 9-bit multiples of one step.
// For (1, 0.5, 0) the exponent is 16 and the step 1/256, which gives mantissas 256, 128 and 0.
uint32_t EncodeSolverRGB9E5(float r, float g, float b)
{
    // 65408 is 511 * 128, the largest value that exponent 31 can hold. Infinity is clamped to it,
    // while NaN and negative values become 0.
    const float kMax = 65408.0f;
    const auto clampChannel = [kMax](float v) { return v > 0.0f ? std::min(v, kMax) : 0.0f; };
    const float rc = clampChannel(r), gc = clampChannel(g), bc = clampChannel(b);
    const float largest = std::max(rc, std::max(gc, bc));
    // The 1e-30 floor keeps log2 away from zero; black then ends at exponent 0.
    int exponent = std::max(-16, int(std::floor(std::log2(std::max(largest, 1e-30f))))) + 1 + 15;
    exponent = std::max(0, exponent);
    float denominator = std::ldexp(1.0f, exponent - 15 - 9);
    // Rounding can reach 512, one more than nine bits hold. With 1.999 the step 1/256 gives 512,
    // so the step doubles and the mantissa becomes 256 with exponent 17.
    if (int(std::floor(largest / denominator + 0.5f)) == 512)
    {
        denominator *= 2.0f;
        ++exponent;
    }
    const auto mantissa = [denominator](float v) { return uint32_t(std::min(511.0f, std::floor(v / denominator + 0.5f))); };
    return mantissa(rc) | (mantissa(gc) << 9) | (mantissa(bc) << 18) | (uint32_t(exponent) << 27);
}

// Stores a shared multiplier in the top byte, rounded up so that the largest channel still fits in
// 255. For (2.5, 0, 0), m = ceil(127.5) = 128 and red becomes 254, which stands for 254/255 *
// 128/255 * 5, about 2.5. Values above 5 saturate and those that are not finite become 0.
uint32_t EncodeSolverRGBM(float r, float g, float b)
{
    const float kRange = 5.0f;
    const auto finite = [](float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; };
    const float rc = finite(r), gc = finite(g), bc = finite(b);
    const float largest = std::min(kRange, std::max(rc, std::max(gc, bc)));
    // A multiplier of at least 1 keeps the scale finite for black, which therefore encodes with a
    // top byte of 1.
    const float m = std::max(1.0f, std::ceil(largest / kRange * 255.0f));
    const float scale = 255.0f / (m / 255.0f * kRange);
    const auto byte = [scale](float v) { return uint32_t(std::min(255.0f, std::floor(v * scale + 0.5f))); };
    return byte(rc) | (byte(gc) << 8) | (byte(bc) << 16) | (uint32_t(m) << 24);
}
} // namespace Enlighten
