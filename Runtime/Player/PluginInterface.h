#pragma once

#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

// The interfaces that native plug-ins reach the engine through, each keyed by
// a 128-bit identifier. The tables below are plain C so that a plug-in built
// by another compiler can call them.
extern "C"
{
    struct CorvaInterfaceGUID
    {
        uint64_t high;
        uint64_t low;
    };

    struct ICorvaInterfaces
    {
        // The registered table, or null.
        void* (*GetInterface)(CorvaInterfaceGUID guid);
        // The first registration of an identifier stays; later ones are ignored.
        void (*RegisterInterface)(CorvaInterfaceGUID guid, void* table);
        void* (*GetInterfaceSplit)(uint64_t high, uint64_t low);
        void (*RegisterInterfaceSplit)(uint64_t high, uint64_t low, void* table);
    };

    // Device event types: 0 the device was initialised, 1 it is shutting down.
    typedef void (*CorvaGfxDeviceEventCallback)(int eventType);

    struct ICorvaGraphics
    {
        // The renderer of the last device-initialise event; 4 before any.
        int (*GetRenderer)();
        void (*RegisterDeviceEventCallback)(CorvaGfxDeviceEventCallback callback);
        void (*UnregisterDeviceEventCallback)(CorvaGfxDeviceEventCallback callback);
        // Adds count to the process-wide event-ID counter and answers its new
        // value; a count that is negative or would pass the 32-bit range is
        // refused (logged) and answers the counter as it stands.
        int (*ReserveEventIDRange)(int count);
    };
}

constexpr CorvaInterfaceGUID kCorvaGraphicsInterfaceGUID = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

// The start value of the plug-in event-ID counter.
constexpr int kFirstPluginEventID = 7;

// The registry's table; its entries answer null and register nothing outside
// the runtime's initialised lifetime.
ICorvaInterfaces* GetPluginInterfaceRegistry();

// Camera-render hooks that plug-ins add. The render hook is told (phase,
// pass index): phase 1 before and 0 after each pass of a camera.
typedef void (*CameraRenderHook)(int phase, int index);
typedef bool (*CameraRenderQueryHook)(int argument, int kind);
// Either hook may be null; an entry without both is ignored.
void RegisterCameraRenderHook(CameraRenderHook render, CameraRenderQueryHook query);
void CallCameraRenderHooks(int phase, int index);
// False on an empty list. Kind 0: no query hook answered true; kind 1: one
// did; kind 2: every hook is asked and the answer is false; other kinds false.
bool QueryCameraRenderHooks(int argument, int kind);

// Shader and program types (bit type mod 32) that a plug-in claims.
void RegisterShaderProgramClaim(uint32_t shaderTypeMask, uint32_t programTypeMask);
bool PluginClaimsShaderType(int type);
bool PluginClaimsProgramType(int type);

// What shader-compiler extension plug-ins configure: the keywords they
// reserve and two masks of their own. Created blank at runtime
// initialisation.
class ICorvaShaderCompilerExtPluginConfigure
{
public:
    virtual ~ICorvaShaderCompilerExtPluginConfigure() = default;
    virtual void ReserveKeyword(const char* name) = 0;
    virtual void AddFirstMask(uint32_t bits) = 0;
    virtual void AddSecondMask(uint32_t bits) = 0;
};

class CorvaShaderCompilerExtPluginConfigure : public ICorvaShaderCompilerExtPluginConfigure
{
public:
    ~CorvaShaderCompilerExtPluginConfigure() override = default;
    // A null name is ignored; a new name joins the shader keyword table.
    void ReserveKeyword(const char* name) override;
    void AddFirstMask(uint32_t bits) override { m_FirstMask |= bits; }
    void AddSecondMask(uint32_t bits) override { m_SecondMask |= bits; }

    const ShaderKeywordSet& GetReservedKeywords() const { return m_ReservedKeywords; }
    uint32_t GetFirstMask() const { return m_FirstMask; }
    uint32_t GetSecondMask() const { return m_SecondMask; }

private:
    ShaderKeywordSet m_ReservedKeywords;
    uint32_t m_FirstMask = 0;
    uint32_t m_SecondMask = 0;
};

// Null outside the runtime's initialised lifetime.
CorvaShaderCompilerExtPluginConfigure* GetShaderCompilerExtPluginConfigure();
// Whether the set holds a keyword that a plug-in reserved.
bool UsesReservedKeyword(const ShaderKeywordSet& keywords);
