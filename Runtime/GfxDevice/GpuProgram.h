#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// GPU program types as the factory knows them: 1 makes nothing, 2-8 are the
// OpenGL ES (GLSL) types, 23 and 24 the Metal types; 9-22 and 25 are of
// devices this engine does not have. 0 and anything above 25 are not types.
constexpr int32_t kGpuProgramNone = 1;
constexpr int32_t kGpuProgramGLESFirst = 2;
constexpr int32_t kGpuProgramGLESLast = 8;
constexpr int32_t kGpuProgramMetalVertex = 23;
constexpr int32_t kGpuProgramMetalFragment = 24;
constexpr int32_t kGpuProgramTypeLast = 25;

constexpr int kGpuProgramSlotCount = 8;

// What the device is given beside the type and the code when it makes a program.
class GpuProgramParameters;
struct GpuProgramCreationRecord
{
    // Copied into a Metal program's slots.
    int32_t slotTable[kGpuProgramSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The shader's name, the label text.
    core::string name;
    // A copy of the variant's parameters, which the device may rewrite
    // (saying so in parametersRewritten); null when the caller has none.
    GpuProgramParameters* parameters = nullptr;
    bool parametersRewritten = false;
    // One source channel per vertex component, -1 for none.
    const int8_t* channelAssignments = nullptr;
    bool extensionClaimed = false;
    // The device's answers: the vertex channels read (-1: unchanged) and the
    // property names the program reads.
    int32_t channelMask = -1;
    dynamic_array<int32_t> referencedNames;
};

// Base of the devices' programs. A program is allocated under kMemGfxDevice
// and destroyed through the device's DestroyGpuProgram.
class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    virtual bool IsSupported() const { return !m_Failed; }

    // The shader stage the program serves, as the threaded client reads it.
    int32_t m_Stage = -1;
    bool m_Failed = false;
    bool m_DeviceFlag = false;
    int32_t m_DeviceValue = 1;
    int32_t m_Slots[kGpuProgramSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The vertex channel assignments the program was made with.
    int8_t m_ChannelAssignments[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Makes the program of one device family from the type, the code and the
// creation record; null when it cannot.
typedef GpuProgram* (*GpuProgramFactory)(int32_t programType, const dynamic_array<uint8_t>& code,
                                         GpuProgramCreationRecord& record);

// The OpenGL ES layer and the Metal device install their makers; null
// uninstalls. Until one is installed its types make no program.
void SetGLESGpuProgramFactory(GpuProgramFactory factory);
void SetMetalGpuProgramFactory(GpuProgramFactory factory);

// The program of the type for the running device, or null. An OpenGL ES type
// needs renderer 8, 11 or 17 and the type in the capability record's list;
// a Metal type needs renderer 16. Other types make nothing, silently; 0 and
// types above 25 also report that the type is unrecognised.
GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& code, GpuProgramCreationRecord& record);

// 0 when the running device can run programs of the type, 1 when it cannot.
// Without a device (renderer 4) every type counts as usable; 0 and types
// above 25 count as usable too, so that creating them reports the error.
int CheckGpuProgramUsable(int32_t programType);
