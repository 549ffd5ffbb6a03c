#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/SerializedShader.h"

#include <cstdint>

class Shader;
class ShaderProgram;

// Turning a shader's parsed form into its runtime shader. The owning shader
// (null for none) gives the name messages use and the decompressed code that
// sub-programs read their blob entries from.
namespace Tintwork
{
class RuntimeShader;
class SubShader;
class Pass;
class SubProgram;

// Subshaders in order, fallback subshaders after them, dependencies checked,
// what the device cannot run removed. Without baked, the dependency list is
// rebuilt by the lookups.
RuntimeShader* CreateRuntimeShader(const SerializedShader& parsed, dynamic_array<ShaderPPtr>& dependencies, bool baked,
                                   Shader* owner);
// The same; a result without subshaders is destroyed (null), with the
// not-supported message unless the parsed form disables it.
RuntimeShader* CreateSupportedRuntimeShader(const SerializedShader& parsed, dynamic_array<ShaderPPtr>& dependencies,
                                            bool baked, Shader* owner);

// Null when a use pass finds no pass: the whole subshader is dropped.
SubShader* CreateSubShader(const SerializedSubShader& serialized, dynamic_array<ShaderPPtr>& dependencies, bool baked,
                           Shader* owner);
// Null for a deferred pass on a device without deferred shading.
Pass* CreateNormalPass(const SerializedPass& serialized, Shader* owner);
Pass* CreateGrabPass(const SerializedPass& serialized);
// The pass's render state and the property it binds the stencil reference to.
void ConvertSerializedState(const SerializedShaderState& state, Pass& pass);

// A program of the kind with a variant per usable sub-program; the caller
// holds the one reference.
ShaderProgram* CreateProgram(const SerializedProgram& serialized, int32_t kind, int32_t gpuProgramID,
                             dynamic_array<int32_t>& passProperties, Shader* owner);
// Null for another hardware tier, an unusable program type or a program over
// the device's texture or random-write limits. A scratch sub-program, when
// given, receives a blob's unpacked form, so that the variants of a program
// share one.
SubProgram* CreateRuntimeSubProgram(const SerializedSubProgram& serialized, dynamic_array<int32_t>& passProperties,
                                    Shader* owner, SerializedSubProgram* scratch = nullptr);
} // namespace Tintwork
