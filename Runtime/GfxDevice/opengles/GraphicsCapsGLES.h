#pragma once

// Fills the capability record for an OpenGL ES (or desktop GL core) context,
// once, while the API layer initialises: the context level, the driver
// strings, the GPU vendor and its workarounds, the features, limits, the
// GLSL program types the device accepts and the per-format usage masks.
// Driver strings and limits are outside input: missing, over-long or absurd
// answers give a defined record.

struct GraphicsCaps;
struct GraphicsCapsGLES;
class ApiLayerGLES;

// Per level: the GL version and the default feature flags.
struct ContextLevelInfoGLES
{
    int major;
    int minor;
    unsigned featureFlags;
};
// Levels 0 (uninitialised) to 12.
const ContextLevelInfoGLES& GetContextLevelInfoGLES(int level);

// level is in and out: the level asked for, then the one used (at most the
// level the context's version allows). Publishes the record's OpenGL ES
// section (GetGraphicsCapsGLES).
void InitGraphicsCapsGLES(const ApiLayerGLES& api, GraphicsCaps& caps, int& level);
// The OpenGL ES section of the record last initialised, or null.
const GraphicsCapsGLES* GetGraphicsCapsGLES();

bool HasMultisampledRenderToTextureGLES(const ApiLayerGLES& api, bool clamped);
bool HasTextureStorageGLES(const ApiLayerGLES& api, const GraphicsCaps& caps, int level, bool clamped);
bool HasDrawBuffersGLES(const ApiLayerGLES& api, int level);
// Reads the vendor flags of caps.
bool HasDisjointTimerQueryGLES(const ApiLayerGLES& api, const GraphicsCaps& caps, bool clamped);
