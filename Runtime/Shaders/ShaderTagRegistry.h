#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// A tag name or value as a small integer. 0 stands for no tag (the empty
// string); identifiers are handed out in order of first registration.
typedef int32_t ShaderTagID;

// Pass types, indices of the pass-type table below.
enum ShaderPassType
{
    kPassAlways = 0,
    kPassVertex,
    kPassVertexLM,
    kPassVertexLMRGBM,
    kPassForwardBase,
    kPassForwardAdd,
    kPassPrepassBase,
    kPassPrepassFinal,
    kPassShadowCaster,
    kPassShadowCollector,
    kPassDeferred,
    kPassMeta,
    kPassMotionVectors,
    kPassNeverExecuted,
    kPassTypeCount
};

// The process-wide registry of tag strings, read and extended from any
// thread. Names compare without regard to ASCII letter case, so "LIGHTMODE"
// and "lightmode" are one tag, spelt as it was first registered.

// The identifier of the name, registering it when new; 0 for "" and for a
// new name the thread's ShaderTagBudget refuses.
ShaderTagID RegisterShaderTag(const core::string& name);
ShaderTagID RegisterShaderTag(const char* name);

// The registry keeps every name for the life of the process, so what one
// object read from a file may add to it is bounded: while a budget lives on
// a thread, the names that thread registers anew count against it, and a new
// name past the count, or longer than kMaxShaderTagNameLength, is not
// registered (its RegisterShaderTag gives 0). Names already registered cost
// nothing. Budgets nest; the innermost counts.
constexpr int32_t kMaxNewShaderTagsPerObject = 64;
constexpr size_t kMaxShaderTagNameLength = 256;

class ShaderTagBudget
{
public:
    explicit ShaderTagBudget(int32_t newNames = kMaxNewShaderTagsPerObject);
    ~ShaderTagBudget();
    ShaderTagBudget(const ShaderTagBudget&) = delete;
    ShaderTagBudget& operator=(const ShaderTagBudget&) = delete;

    // Whether a name was refused.
    bool Exceeded() const { return m_Refused; }

private:
    friend ShaderTagID RegisterShaderTag(const char* name);
    ShaderTagBudget* m_Previous;
    int32_t m_Left;
    bool m_Refused = false;
};
// The name: "" for 0, "<unknown tag>" for an identifier never handed out.
core::string GetShaderTagName(ShaderTagID id);

// Makes the registry with the engine's own tags in their fixed order, so that
// their identifiers are the same in every run, and fills the identifiers
// below. Runs from the shader subsystem's start-up; a registration before it
// starts the registry the same way.
void InitializeShaderTags();
// Frees the registry; the identifiers below read 0 again.
void CleanupShaderTags();

// The engine's own tags: 0 until the registry starts.
namespace shadertag
{
extern ShaderTagID kLightMode;
extern ShaderTagID kShadowCaster;
extern ShaderTagID kShadowCollector;
extern ShaderTagID kVertex;
extern ShaderTagID kVertexLM;
extern ShaderTagID kVertexLMRGBM;
extern ShaderTagID kTrue;
extern ShaderTagID kQueue;
extern ShaderTagID kRequireOptions;
extern ShaderTagID kForceNoShadowCasting;
extern ShaderTagID kIgnoreProjector;
extern ShaderTagID kShadowSupport;
extern ShaderTagID kPassFlags;
extern ShaderTagID kRenderType;
extern ShaderTagID kDisableBatching;
extern ShaderTagID kLodFading;
extern ShaderTagID kRenderPipeline;
// The identifier of each pass type's name, by ShaderPassType.
extern ShaderTagID kPassTypes[kPassTypeCount];
} // namespace shadertag

// The pass type whose name has the identifier, or -1.
int FindShaderPassType(ShaderTagID lightMode);
