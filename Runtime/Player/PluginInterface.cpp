/*
 * Keeps what native plugins register with the engine: interface tables by GUID, camera render
 * hooks, shader program claims and reserved shader keywords. Callers reach the interfaces through
 * a static registry table, and the graphics table is itself an entry in that registry. The
 * containers exist between CreateRegistry and DestroyRegistry, which the runtime's start and
 * clean-up run; outside that span their pointers are null, lookups answer null or false, and
 * attempts to register into them report an error. Program stages and keywords are also passed on
 * to the shader system's own view.
 */
#include "Runtime/Player/PluginInterface.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderCompilerExtensions.h"

#include <atomic>
#include <climits>
#include <map>

namespace
{
// Gives the map its strict ordering: high decides and low only breaks a tie, so {1, 9} sorts
// before {2, 0}, and {2, 0} before {2, 5}.
struct GUIDLess
{
    bool operator()(const CorvaInterfaceGUID& a, const CorvaInterfaceGUID& b) const
    {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};

// The allocator's pair has a const key because std::map requires an allocator for exactly its own
// value type.
typedef std::map<CorvaInterfaceGUID, void*, GUIDLess,
                 stl_allocator<std::pair<const CorvaInterfaceGUID, void*>, kMemPermanent>>
    InterfaceMap;

// Either function may be null, though not both, so the callers test each one before use.
struct CameraRenderHookEntry
{
    uint32_t reserved;
    CameraRenderHook render;
    CameraRenderQueryHook query;
};

// Each mask holds one bit per type, and a claim may leave one of the two masks at zero.
struct ShaderProgramClaim
{
    uint32_t shaderTypeMask;
    uint32_t programTypeMask;
};

// No lock: registrations happen during the runtime initialisation on the
// main thread, lookups after it.
constinit InterfaceMap* s_Interfaces = nullptr;
constinit dynamic_array<CameraRenderHookEntry>* s_CameraRenderHooks = nullptr;
constinit dynamic_array<ShaderProgramClaim>* s_ShaderProgramClaims = nullptr;
constinit CorvaShaderCompilerExtPluginConfigure* s_ShaderCompilerConfigure = nullptr;
// DestroyRegistry does not reset this, so IDs reserved before a runtime restart are not issued
// again after it.
constinit std::atomic<int> s_EventIDCounter{kFirstPluginEventID};

// Null covers two cases, no registry at present and an unknown GUID; the caller cannot tell them
// apart.
void* GetInterface(CorvaInterfaceGUID guid)
{
    if (s_Interfaces == nullptr)
        return nullptr;
    InterfaceMap::const_iterator found = s_Interfaces->find(guid);
    return found != s_Interfaces->end() ? found->second : nullptr;
}

void RegisterInterface(CorvaInterfaceGUID guid, void* table)
{
    if (s_Interfaces == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError,
                            "Plugin interface %016llx-%016llx registered outside the runtime's lifetime",
                            static_cast<unsigned long long>(guid.high), static_cast<unsigned long long>(guid.low));
    // A null table would shadow the real one registered later.
    if (table == nullptr)
        return;
    // An existing entry is kept: the first table registered under a GUID stays, and a later one
    // for the same GUID is ignored. Only the pointer is stored, so the table has to outlive the
    // map.
    s_Interfaces->emplace(guid, table);
}

// Takes the GUID as two 64-bit halves but uses the same map, so an interface registered in one
// form is found through the other.
void* GetInterfaceSplit(uint64_t high, uint64_t low)
{
    return GetInterface(CorvaInterfaceGUID{high, low});
}

void RegisterInterfaceSplit(uint64_t high, uint64_t low, void* table)
{
    RegisterInterface(CorvaInterfaceGUID{high, low}, table);
}

// Filled from the start, so that a call outside the runtime's lifetime
// answers null instead of jumping through an empty entry.
constinit ICorvaInterfaces s_RegistryTable = {&GetInterface, &RegisterInterface, &GetInterfaceSplit,
                                              &RegisterInterfaceSplit};

int GetRenderer()
{
    return GetCurrentPluginRenderer();
}

void RegisterDeviceEventCallback(CorvaGfxDeviceEventCallback callback)
{
    if (callback != nullptr)
        EngineCallbacks::Get().gfxDeviceEvent.Register(callback);
}

void UnregisterDeviceEventCallback(CorvaGfxDeviceEventCallback callback)
{
    if (callback != nullptr)
        EngineCallbacks::Get().gfxDeviceEvent.Unregister(callback);
}

// The range test subtracts so that it cannot overflow itself: from INT_MAX - 4 a count of 4 passes
// and a count of 5 is refused. A negative count is caught first, before INT_MAX - count is
// evaluated.
int ReserveEventIDRange(int count)
{
    int current = s_EventIDCounter.load(std::memory_order_relaxed);
    for (;;)
    {
        // Past the range the counter would wrap into IDs already handed out.
        if (count < 0 || current > INT_MAX - count)
        {
            LogReportFormat(kLogModeError, 0, "ReserveEventIDRange(%d) refused: the event IDs from %d cannot hold it",
                            count, current);
            return current;
        }
        // On failure compare_exchange_weak puts the value it found into current, so the next turn
        // repeats the range test against that value. Relaxed order is enough because the counter
        // publishes no other data.
        if (s_EventIDCounter.compare_exchange_weak(current, current + count, std::memory_order_relaxed))
            return current + count;
    }
}

constinit ICorvaGraphics s_GraphicsTable = {&GetRenderer, &RegisterDeviceEventCallback, &UnregisterDeviceEventCallback,
                                            &ReserveEventIDRange};

// Each pointer is tested on its own, so a repeated call keeps what is already registered.
void CreateRegistry(void*)
{
    if (s_Interfaces == nullptr)
        s_Interfaces = CORVA_NEW(InterfaceMap, kMemPermanent)();
    if (s_CameraRenderHooks == nullptr)
        s_CameraRenderHooks = CORVA_NEW(dynamic_array<CameraRenderHookEntry>, kMemRenderer)(kMemRenderer);
    if (s_ShaderProgramClaims == nullptr)
        s_ShaderProgramClaims = CORVA_NEW(dynamic_array<ShaderProgramClaim>, kMemShader)(kMemShader);
    if (s_ShaderCompilerConfigure == nullptr)
        s_ShaderCompilerConfigure = CORVA_NEW(CorvaShaderCompilerExtPluginConfigure, kMemShader)();
}

void DestroyRegistry(void*)
{
    // Each delete names the memory label its object was allocated with, so the two functions have
    // to change together. Nulling the pointers matters too, since the null tests elsewhere are how
    // the end of the runtime is noticed. Only the map is freed here, not the tables it points to.
    CORVA_DELETE(s_Interfaces, kMemPermanent);
    s_Interfaces = nullptr;
    CORVA_DELETE(s_CameraRenderHooks, kMemRenderer);
    s_CameraRenderHooks = nullptr;
    CORVA_DELETE(s_ShaderProgramClaims, kMemShader);
    s_ShaderProgramClaims = nullptr;
    CORVA_DELETE(s_ShaderCompilerConfigure, kMemShader);
    s_ShaderCompilerConfigure = nullptr;
    // The shader system's view of the claims goes with them.
    GetShaderCompilerExtensionClaims() = ShaderCompilerExtensionClaims();
}

void RegisterGraphicsInterface(void*)
{
    RegisterInterface(kCorvaGraphicsInterfaceGUID, &s_GraphicsTable);
}

// The member pointer selects which mask is tested, so the shader type and program type queries
// share one loop.
bool AnyClaimHasBit(uint32_t ShaderProgramClaim::*mask, int type)
{
    if (s_ShaderProgramClaims == nullptr)
        return false;
    // The modulo keeps the shift below 32, where it is defined. Type 33 therefore tests bit 1, the
    // same as type 1.
    const uint32_t bit = 1u << (static_cast<uint32_t>(type) % 32u);
    for (const ShaderProgramClaim& claim : *s_ShaderProgramClaims)
        if ((claim.*mask & bit) != 0)
            return true;
    return false;
}

// The map before anything that registers into it.
RegisterRuntimeInitializeAndCleanup s_RegistryLifetime(&CreateRegistry, &DestroyRegistry, -1);
// Needs no clean-up function: the table is static, and its entry goes when DestroyRegistry deletes
// the map.
RegisterRuntimeInitializeAndCleanup s_GraphicsInterface(&RegisterGraphicsInterface, nullptr, 0);
} // namespace

// The table is static and constant-initialised, so the pointer can be fetched before the runtime
// starts and stays valid after it ends.
ICorvaInterfaces* GetPluginInterfaceRegistry()
{
    return &s_RegistryTable;
}

void RegisterCameraRenderHook(CameraRenderHook render, CameraRenderQueryHook query)
{
    if (render == nullptr && query == nullptr)
        return;
    if (s_CameraRenderHooks == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Camera render hook registered outside the runtime's lifetime");
    // Appended without a search for duplicates, so a pair registered twice is called twice.
    s_CameraRenderHooks->push_back(CameraRenderHookEntry{0, render, query});
}

void CallCameraRenderHooks(int phase, int index)
{
    if (s_CameraRenderHooks == nullptr)
        return;
    // Hooks run in the order they were registered. A hook must not register another from inside
    // this loop, because push_back may move the array being walked.
    for (const CameraRenderHookEntry& entry : *s_CameraRenderHooks)
        if (entry.render != nullptr)
            entry.render(phase, index);
}

// The kind decides how the answers combine. Kind 0 is true when no hook answers true, kind 1 when
// at least one does, and kind 2 asks all of them and ignores the answers. Two hooks that both
// answer false give true for kind 0 and false for kind 1. Kinds 0 and 1 stop at the first true, so
// later hooks may not be asked. With no entries the result is false even for kind 0.
bool QueryCameraRenderHooks(int argument, int kind)
{
    if (s_CameraRenderHooks == nullptr || s_CameraRenderHooks->empty())
        return false;
    switch (kind)
    {
    case 0:
        for (const CameraRenderHookEntry& entry : *s_CameraRenderHooks)
            if (entry.query != nullptr && entry.query(argument, 0))
                return false;
        return true;
    case 1:
        for (const CameraRenderHookEntry& entry : *s_CameraRenderHooks)
            if (entry.query != nullptr && entry.query(argument, 1))
                return true;
        return false;
    case 2:
        for (const CameraRenderHookEntry& entry : *s_CameraRenderHooks)
            if (entry.query != nullptr)
                entry.query(argument, 2);
        return false;
    default:
        return false;
    }
}

void RegisterShaderProgramClaim(uint32_t shaderTypeMask, uint32_t programTypeMask)
{
    if (shaderTypeMask == 0 && programTypeMask == 0)
        return;
    if (s_ShaderProgramClaims == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Shader program claim registered outside the runtime's lifetime");
    // The pair is kept whole for the two claim queries, while the shared view takes only the
    // program mask and only gains bits: 0x2 followed by 0x4 leaves 0x6.
    s_ShaderProgramClaims->push_back(ShaderProgramClaim{shaderTypeMask, programTypeMask});
    // The shader system asks by program stage.
    GetShaderCompilerExtensionClaims().stages |= programTypeMask;
}

bool PluginClaimsShaderType(int type)
{
    return AnyClaimHasBit(&ShaderProgramClaim::shaderTypeMask, type);
}

bool PluginClaimsProgramType(int type)
{
    return AnyClaimHasBit(&ShaderProgramClaim::programTypeMask, type);
}

void CorvaShaderCompilerExtPluginConfigure::ReserveKeyword(const char* name)
{
    if (name == nullptr)
        return;
    // A negative index stands for no usable keyword and must not reach Enable.
    const int index = ShaderKeywordMap::Create(name);
    if (index < 0)
        return;
    m_ReservedKeywords.Enable(index);
    // Only the registry's own instance feeds the shared view; another instance records the keyword
    // for itself alone.
    if (this == s_ShaderCompilerConfigure)
        GetShaderCompilerExtensionClaims().keywords.Enable(index);
}

// Null outside the runtime's lifetime, so the result has to be tested before use.
CorvaShaderCompilerExtPluginConfigure* GetShaderCompilerExtPluginConfigure()
{
    return s_ShaderCompilerConfigure;
}

bool UsesReservedKeyword(const ShaderKeywordSet& keywords)
{
    if (s_ShaderCompilerConfigure == nullptr)
        return false;
    const ShaderKeywordSet& reserved = s_ShaderCompilerConfigure->GetReservedKeywords();
    uint64_t shared = 0;
    // One common bit in one word is enough: 0x6 and 0x4 share 0x4, while 0x6 and 0x1 share
    // nothing. The overlaps are gathered with OR and tested once after the loop.
    for (int w = 0; w < kMaxShaderKeywords / 64; ++w)
        shared |= keywords.words[w] & reserved.words[w];
    return shared != 0;
}
