#pragma once

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Services/Jobs/JobQueue.h"

#include <cstdint>

class Polygon2D;

// How a sprite renderer tiles its sprite: the sprite's border, pivot and
// size, the size drawn and the draw mode (0 draws the sprite once).
struct SpriteTilingProperty
{
    Vector4f border;
    Vector2f pivot;
    Vector2f oldSize;
    Vector2f newSize;
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    static const char* GetTypeString() { return "SpriteTilingProperty"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(border, "border");
        transfer.Transfer(pivot, "pivot");
        transfer.Transfer(oldSize, "oldSize");
        transfer.Transfer(newSize, "newSize");
        transfer.Transfer(adaptiveTilingThreshold, "adaptiveTilingThreshold");
        transfer.Transfer(drawMode, "drawMode");
        transfer.Transfer(adaptiveTiling, "adaptiveTiling");
        transfer.Align();
    }
};

// Any field differs (plain float comparison).
bool SpriteTilingPropertyDiffers(const SpriteTilingProperty& a, const SpriteTilingProperty& b);

// The tiled outlines that colliders follow, made by the sprite mesh module.
// Each call schedules a job that fills output, waited for with WaitForJobs.
class ISpriteTilingGenerator
{
public:
    virtual ~ISpriteTilingGenerator() {}
    // Four-point paths, one per piece of the tiled box from minimum to maximum.
    virtual void ScheduleBoxColliderTiling(JobWaitHandle& job, const SpriteTilingProperty& property,
                                           const Vector2f& minimum, const Vector2f& maximum, Polygon2D& output,
                                           float detail) = 0;
    // The tiled outline of the source's paths.
    virtual void SchedulePolygonColliderTiling(JobWaitHandle& job, const SpriteTilingProperty& property,
                                               int32_t tilingMode, const Polygon2D& source, Polygon2D& output,
                                               float detail) = 0;
};

// Null until the sprite mesh module installs its generator.
ISpriteTilingGenerator* GetSpriteTilingGenerator();
void SetSpriteTilingGenerator(ISpriteTilingGenerator* generator);
