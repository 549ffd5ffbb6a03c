#pragma once

// The GL part of the device's interned blend and stencil states.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// Bits of a blend target's equation kind.
constexpr uint16_t kBlendEquationMinMax = 1 << 0;
constexpr uint16_t kBlendEquationAdvanced = 1 << 1;

struct BlendTargetGLES
{
    uint16_t srcColor;
    uint16_t dstColor;
    uint16_t srcAlpha;
    uint16_t dstAlpha;
    uint16_t colorEquation;
    uint16_t alphaEquation;
    uint16_t equationKind;
};

struct DeviceBlendStateGLES : DeviceBlendState
{
    BlendTargetGLES targets[kMaxSupportedRenderTargets];
    // Separate blending per target, or a target that blends at all.
    uint8_t blendingNeeded;
    // States of one class change into each other by their first target
    // alone: without separate blending or alpha to coverage, the class is
    // that target's write mask; any other state is a class of its own.
    uint64_t changeClass;
};

struct StencilFaceGLES
{
    uint16_t compareFunction;
    uint16_t passOperation;
    uint16_t failOperation;
    uint16_t depthFailOperation;
};

struct DeviceStencilStateGLES : DeviceStencilState
{
    StencilFaceGLES front;
    StencilFaceGLES back;
};

DeviceBlendStateGLES ConvertBlendStateGLES(const GfxBlendStateDesc& state);
DeviceStencilStateGLES ConvertStencilStateGLES(const GfxStencilStateDesc& state);
