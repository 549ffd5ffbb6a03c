#pragma once

// The procedural-material kit: links node-graph assemblies into linked data
// and computes the images of their outputs on the calling thread. Plain C++
// over the standard library only; every call returns 0 or an error code.

#include <cstddef>
#include <cstdint>

enum SubstanceKitError : uint32_t
{
    kSubstanceKitOK = 0,
    kSubstanceKitInvalidArgument = 1,
    // An assembly or linked data that does not parse or validate.
    kSubstanceKitInvalidData = 2,
    kSubstanceKitOutOfMemory = 3,
    // A pixel format, input type or selection mode the kit does not make.
    kSubstanceKitUnsupported = 4,
    // No input, output or description under that index or UID.
    kSubstanceKitNotFound = 5,
    kSubstanceKitInjected = 6,
};

// Input types, as the material records them.
enum SubstanceKitInputType : uint32_t
{
    kSubstanceKitFloat = 0,
    kSubstanceKitFloat2 = 1,
    kSubstanceKitFloat3 = 2,
    kSubstanceKitFloat4 = 3,
    kSubstanceKitInteger = 4,
    kSubstanceKitImage = 5,
    kSubstanceKitInteger2 = 8,
    kSubstanceKitInteger3 = 9,
    kSubstanceKitInteger4 = 10,
};

// Pixel formats of computed images.
enum SubstanceKitPixelFormat : uint32_t
{
    kSubstanceKitRGBA8 = 0,
    kSubstanceKitPVRTC4 = 7,
};

// ---- Linking ----

struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;

// What a renumbered UID was: an output or an input of a pushed assembly.
enum SubstanceLinkerCollisionKind : uint32_t
{
    kSubstanceLinkerCollisionOutput = 0,
    kSubstanceLinkerCollisionInput = 1,
};

// Callback kinds of substanceLinkerContextSetCallback.
constexpr uint32_t kSubstanceLinkerCallbackUIDCollision = 4;
typedef void (*SubstanceLinkerUIDCollisionCallback)(SubstanceLinkerHandle* handle, uint32_t kind, uint32_t previousUID,
                                                    uint32_t newUID);

// Output selection modes.
enum SubstanceLinkerSelect : uint32_t
{
    Substance_Linker_Select_Select = 1,
    Substance_Linker_Select_UnselectAll = 2,
};

// One destination channel of a formatted output: which output's channel
// feeds it and, when levels apply, the range it is mapped to.
struct SubstanceLinkerShuffleChannel
{
    uint32_t sourceUID;
    uint32_t sourceChannel; // 0 red, 1 green, 2 blue, 3 alpha
    float low;
    float high;
};

struct SubstanceLinkerShuffle
{
    SubstanceLinkerShuffleChannel channels[4]; // red, green, blue, alpha
    int32_t applyLevels;
};

// The linker checks these two values against its own.
constexpr uint32_t kSubstanceLinkerAPIVersion = 65537;
constexpr uint32_t kSubstanceLinkerPlatform = 27;

uint32_t substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t apiVersion, uint32_t platform);
uint32_t substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t callbackKind, void* callback);
uint32_t substanceLinkerContextRelease(SubstanceLinkerContext* context);
uint32_t substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
// Parses and checks an assembly; its UIDs that collide with ones pushed
// before are renumbered and reported through the context's callback.
uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, size_t size);
// A new output computed from pushed outputs' channels; its UID is fresh.
uint32_t substanceLinkerHandleCreateFormattedOutput(SubstanceLinkerHandle* handle, uint32_t* newUID,
                                                    uint32_t pixelFormat, uint32_t mipmaps, uint32_t hvFlip,
                                                    const SubstanceLinkerShuffle* shuffle);
// The input becomes a constant of the linked data and leaves its inputs.
uint32_t substanceLinkerHandleSetConstantInput(SubstanceLinkerHandle* handle, uint32_t inputUID,
                                               const int32_t value[4]);
// Mode 2 drops every output from the selection (uid ignored), mode 1 adds
// one. A pushed graph is linked with every output until a selection is made;
// formatted outputs follow the outputs they read.
uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t uid);
// The linked data stays owned by the linker handle until it is released.
uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const uint8_t** data, size_t* size);
uint32_t substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);

// ---- Rendering ----

struct SubstanceContext;
struct SubstanceHandle;

// A computed image: level 0 and then each further level, tightly packed.
// The pixels come from the context's memory callback and belong to whoever
// the output callback hands them to.
struct SubstanceTexture
{
    void* buffer;
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat;
    uint8_t channelsOrder; // passed through unchanged
    uint8_t mipmapCount;   // levels in buffer
};

typedef void* (*SubstanceMallocCallback)(size_t size, size_t alignment);
typedef void (*SubstanceFreeCallback)(void* memory);
typedef void (*SubstanceOutputCallback)(SubstanceHandle* handle, uint32_t outputUID, SubstanceTexture* image,
                                        void* userData);

struct SubstanceContextCallbacks
{
    SubstanceMallocCallback memoryAlloc;
    SubstanceFreeCallback memoryFree;
    SubstanceOutputCallback outputCompleted;
};

// The description of input n of a render handle.
struct SubstanceInputDesc
{
    uint32_t inputId; // UID
    uint32_t inputType;
    float defaultValue[4];
    const char* name;
};

// Processor use per core (1: not used, 9: full) and the bytes the handle
// may keep of intermediate results.
struct SubstanceHardwareResources
{
    uint8_t cpusUse[32];
    uint64_t systemMemoryBudget;
};

enum SubstanceCpuUse : uint8_t
{
    Substance_Resource_DoNotUse = 1,
    Substance_Resource_FullUse = 9,
};

// Input push flags.
constexpr uint32_t kSubstancePushValue = 0;
constexpr uint32_t kSubstancePushHint = 2048;
// Output push flags.
constexpr uint32_t kSubstancePushOutputsByUID = 2;
constexpr uint32_t kSubstancePushOutputsHint = 2050;
// Start modes.
constexpr uint32_t kSubstanceStartSynchronous = 0;

uint32_t substanceContextInit(SubstanceContext** context, const SubstanceContextCallbacks* callbacks);
uint32_t substanceContextRelease(SubstanceContext* context);
// How many outputs the context's handles have computed.
uint64_t substanceContextGetComputeCount(const SubstanceContext* context);
// How many node images they have evaluated (results kept between starts
// are not evaluated again).
uint64_t substanceContextGetNodeEvaluationCount(const SubstanceContext* context);

// Size 0: the size stored in the linked data's header is taken.
uint32_t substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* linkedData, size_t size,
                             void* userData);
uint32_t substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* desc);
// value: four floats for float types, four int32 for integer types; null
// with the hint flag. No node reads image inputs: they are accepted with
// any value.
uint32_t substanceHandlePushSetInput(SubstanceHandle* handle, uint32_t flags, uint32_t index, uint32_t type,
                                     const void* value);
uint32_t substanceHandlePushOutputs(SubstanceHandle* handle, uint32_t flags, const uint32_t* uids, uint32_t count);
// Computes the pushed outputs at once and hands each to the output callback.
uint32_t substanceHandleStart(SubstanceHandle* handle, uint32_t mode);
// Forgets the pushed outputs (input values stay).
uint32_t substanceHandleFlush(SubstanceHandle* handle);
uint32_t substanceHandleSetEngineResources(SubstanceHandle* handle, const SubstanceHardwareResources* resources);
uint32_t substanceHandleGetEngineResources(const SubstanceHandle* handle, SubstanceHardwareResources* resources);
// Bytes of intermediate results the handle keeps now.
size_t substanceHandleGetCachedBytes(const SubstanceHandle* handle);
uint32_t substanceHandleRelease(SubstanceHandle* handle);

// ---- Failure injection ----

// The calls whose next use can be made to fail with a given code, so that
// callers' error paths can be driven.
enum SubstanceKitCall : uint32_t
{
    kSubstanceKitCallLinkerContextInit,
    kSubstanceKitCallLinkerHandleInit,
    kSubstanceKitCallPushAssembly,
    kSubstanceKitCallCreateFormattedOutput,
    kSubstanceKitCallSetConstantInput,
    kSubstanceKitCallSelectOutputs,
    kSubstanceKitCallLink,
    kSubstanceKitCallHandleInit,
    kSubstanceKitCallPushSetInput,
    kSubstanceKitCallPushOutputs,
    kSubstanceKitCallStart,
    kSubstanceKitCallSetEngineResources,
    kSubstanceKitCallCount,
};

// The call fails with code (non-zero) after `after` successful uses; once.
void substanceKitInjectFailure(SubstanceKitCall call, uint32_t code, uint32_t after);
void substanceKitClearFailures();
