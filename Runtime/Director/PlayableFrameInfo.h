#pragma once

#include "Runtime/Mono/ScriptingGCHandle.h"

#include <cstdint>

class Playable;

// What a graph pass is run for.
enum FramePassKind : int32_t
{
    kEvaluatePass = 0,
    kStartPass = 1,
    kStopPass = 2,
    kManualPass = 3,
    kDestroyPass = 4,
};

// One per pass and output, shared by every node of one walk: a node's
// visitor sees that node's values, nothing after it can rely on them.
struct PlayableFrameInfo
{
    uint64_t frameId;
    double deltaTime;
    double rootTime;
    float rootFactor;
    uint64_t clockSamples;
    uint32_t sampleRate;
    ScriptingObjectPtr userData;
    float effectiveWeight;
    float weight;
    float effectiveSpeed;
    int32_t effectivePlayState;
    FramePassKind passKind;
};

// One per visited node, copied from its parent's.
struct PlayableEvaluationContext
{
    PlayableFrameInfo* info;
    Playable* node;
    Playable* parent;
    // Handed to ProcessFrame; 0 in every walk.
    int32_t value;
    uint64_t data;
    float weight;
    bool changed;
};
