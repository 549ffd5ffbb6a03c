#pragma once

#include "Runtime/Core/Math/Color.h"

#include <cstdint>

class Shader;
struct ShaderPassContext;
namespace Tintwork
{
class RuntimeShader;
}

// Clear flags: bit 0 colour, bit 1 depth, bit 2 stencil.
enum RenderTargetClearFlags : uint32_t
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4,
    kClearAll = 7,
};

// Clears the active render target: with the device's clear when it touches
// exactly the area meant, otherwise by drawing a quad over the viewport with
// the built-in clear shader "Internal-Clear.shader".
void ClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth, int stencil,
                       const ShaderPassContext& context);

// The drawn clear with a given clear shader: pass flags & 7 of its active
// subshader over a full-viewport quad at the far distance. Nothing happens
// when the shader is null or its active subshader has not exactly 8 passes.
void DrawClearQuad(Tintwork::RuntimeShader* clearShader, Shader* shaderObject, uint32_t flags, const ColorRGBAf& color,
                   const ShaderPassContext& context);
