/*
 * Chooses the maker for a compiled shader program by its type and by the renderer that is running.
 * The OpenGL ES and Metal makers are installed through setters into atomic pointers, and creation
 * loads the matching one after checking that type and renderer fit. A second query applies the
 * same fit tests without making anything.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
// Constant initialisation means a maker installed by another static initialiser cannot be
// overwritten later by this variable's own start-up.
constinit std::atomic<GpuProgramFactory> s_GLESFactory{nullptr};
constinit std::atomic<GpuProgramFactory> s_MetalFactory{nullptr};

const char kUnrecognisedTypeMessage[] =
    "GpuProgram creation error: shader program type is unrecognised. You might have "
    "a precompiled shader asset from an old Corva version.";
// Passed as the line of the log entry, so the reported number stays the same when the code moves.
constexpr int32_t kUnrecognisedTypeLine = 904;

// Programs are made on the thread that owns the real device.
int RunningRenderer()
{
    GfxDevice* device = GetUncheckedRealGfxDevice();
    return device != nullptr ? device->GetRenderer() : kRendererNull;
}

// Desktop core OpenGL counts too, so it goes through the same program types and maker.
bool IsGLESRenderer(int renderer)
{
    return renderer == kRendererOpenGLES20 || renderer == kRendererOpenGLES3x || renderer == kRendererOpenGLCore;
}

bool IsAcceptedGLESType(int32_t programType)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // The count is clamped to the table's length, so the search cannot run past it. A count of 0
    // accepts no type.
    const int count = std::clamp(gles.programTypeCount, 0, int(std::size(gles.programTypes)));
    return std::find(gles.programTypes, gles.programTypes + count, programType) != gles.programTypes + count;
}

// Both ends are included: kGpuProgramNone is recognised and does not trigger the warning.
bool IsRecognisedType(int32_t programType)
{
    return programType >= kGpuProgramNone && programType <= kGpuProgramTypeLast;
}

bool IsGLESType(int32_t programType)
{
    return programType >= kGpuProgramGLESFirst && programType <= kGpuProgramGLESLast;
}

bool IsMetalType(int32_t programType)
{
    return programType == kGpuProgramMetalVertex || programType == kGpuProgramMetalFragment;
}

// A family whose maker is not installed says so once.
GpuProgram* MakeWith(GpuProgramFactory factory, std::atomic<bool>& reported, const char* family, int32_t programType,
                     const dynamic_array<uint8_t>& code, GpuProgramCreationRecord& record)
{
    if (factory == nullptr)
    {
        // exchange returns the old value, so a single caller logs even when several threads arrive
        // together.
        if (!reported.exchange(true, std::memory_order_relaxed))
            LogReportFormat(kLogModeWarning, 0, "GpuProgram creation: no %s program maker is installed", family);
        return nullptr;
    }
    return factory(programType, code, record);
}
} // namespace

void SetGLESGpuProgramFactory(GpuProgramFactory factory)
{
    // Release pairs with the acquire load in CreateGpuProgram, so what was written before
    // installing is visible to the thread that calls the maker.
    s_GLESFactory.store(factory, std::memory_order_release);
}

void SetMetalGpuProgramFactory(GpuProgramFactory factory)
{
    s_MetalFactory.store(factory, std::memory_order_release);
}

GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& code, GpuProgramCreationRecord& record)
{
    if (!IsRecognisedType(programType))
    {
        ReportLogEntry(kUnrecognisedTypeMessage, 0, __FILE__, kUnrecognisedTypeLine, kLogModeWarning, 0, 0, 0);
        return nullptr;
    }
    const int renderer = RunningRenderer();
    if (IsGLESType(programType))
    {
        // A mismatch with the renderer returns null without logging; callers must expect null.
        if (!IsGLESRenderer(renderer) || !IsAcceptedGLESType(programType))
            return nullptr;
        static std::atomic<bool> s_Reported{false};
        return MakeWith(s_GLESFactory.load(std::memory_order_acquire), s_Reported, "OpenGL ES", programType, code,
                        record);
    }
    if (IsMetalType(programType))
    {
        if (renderer != kRendererMetal)
            return nullptr;
        // Separate from the flag of the other family, so each can report once.
        static std::atomic<bool> s_Reported{false};
        GpuProgram* program =
            MakeWith(s_MetalFactory.load(std::memory_order_acquire), s_Reported, "Metal", programType, code, record);
        // Copied after the maker has run, because it receives the record by reference and may fill
        // it in.
        if (program != nullptr)
            std::memcpy(program->m_Slots, record.slotTable, sizeof(program->m_Slots));
        return program;
    }
    return nullptr;
}

// Returns 1 when a recognised type does not fit the running renderer and 0 otherwise. Without a
// device, or for an unrecognised type, the answer is also 0, so 0 does not promise that creation
// succeeds.
int CheckGpuProgramUsable(int32_t programType)
{
    const int renderer = RunningRenderer();
    if (renderer == kRendererNull || !IsRecognisedType(programType))
        return 0;
    if (IsGLESType(programType))
        return IsGLESRenderer(renderer) && IsAcceptedGLESType(programType) ? 0 : 1;
    if (IsMetalType(programType))
        return renderer == kRendererMetal ? 0 : 1;
    return 1;
}
