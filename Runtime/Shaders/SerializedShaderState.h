#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedTagMap.h"

#include <cstddef>
#include <cstdint>

// The fixed-function render state of a serialized pass. Every number is a
// constant paired with the name of a shader property that may override it;
// the codes are those of the device's state descriptions, stored unchanged.
// In the stream a property name is its text; the stream order of the state's
// fields is not the order they are declared in.

struct SerializedShaderFloatValue
{
    float val = 0.0f;
    FastPropertyName name;

    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float value) : val(value) {}

    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 8;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x;
    SerializedShaderFloatValue y;
    SerializedShaderFloatValue z;
    SerializedShaderFloatValue w;
    FastPropertyName name;

    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 36;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend{0.0f};
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha{0.0f};
    SerializedShaderFloatValue blendOp{0.0f};
    SerializedShaderFloatValue blendOpAlpha{0.0f};
    SerializedShaderFloatValue colMask{15.0f};

    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 56;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass;
    SerializedShaderFloatValue fail;
    SerializedShaderFloatValue zFail;
    SerializedShaderFloatValue comp;

    static const char* GetTypeString() { return "SerializedStencilOp"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 32;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

constexpr int kSerializedRenderTargetCount = 8;

struct SerializedShaderState
{
    core::string m_Name{kMemShader};
    SerializedShaderFloatValue zTest;
    SerializedShaderFloatValue zWrite;
    SerializedShaderFloatValue culling;
    SerializedShaderFloatValue offsetFactor;
    SerializedShaderFloatValue offsetUnits;
    SerializedShaderFloatValue alphaToMask;
    SerializedShaderRTBlendState rtBlend[kSerializedRenderTargetCount];
    SerializedStencilOp stencilOp;
    SerializedStencilOp stencilOpFront;
    SerializedStencilOp stencilOpBack;
    SerializedShaderFloatValue stencilReadMask;
    SerializedShaderFloatValue stencilWriteMask;
    SerializedShaderFloatValue stencilRef;
    SerializedShaderFloatValue fogStart;
    SerializedShaderFloatValue fogEnd;
    SerializedShaderFloatValue fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
    bool rtSeparateBlend = false;

    static const char* GetTypeString() { return "SerializedShaderState"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr int32_t kVersion = 2;
    static constexpr size_t kMinimumStreamSize = 704;
    // Version 1 kept one blend state at the state's own level; the converting
    // reader moves it into render target 0.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};
