#pragma once

#include "Runtime/Director/PlayableFrameInfo.h"

#include <cstddef>
#include <cstdint>

namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri

namespace System
{
class Object;
}

class DirectorRuntime;
class Playable;

// The script methods a playable's script object may have, in the order of a
// callback entry's slots.
enum PlayableScriptCallback : int32_t
{
    kScriptPrepareFrame,
    kScriptProcessFrame,
    kScriptOnPlayableDestroy,
    kScriptOnPlayableCreate,
    kScriptOnBehaviourPlay,
    kScriptOnBehaviourPause,
    kScriptOnGraphStart,
    kScriptOnGraphStop,
    kScriptCallbackCount
};

struct ScriptCallbackMethod
{
    const Nakri::MethodInfo* method;
    // Always 0.
    uint8_t flags;
};

// The methods one script class overrides, none where it does not.
struct ScriptCallbackEntry
{
    ScriptCallbackMethod methods[kScriptCallbackCount];
};

// What "PrepareFrame", "ProcessFrame", "OnBehaviourPlay" and
// "OnBehaviourPause" receive: the scripting API's frame structure.
struct ScriptFrameInfo
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float effectiveWeight;
    float effectiveSpeed;
    uint32_t flags;
};

enum ScriptFrameInfoFlags : uint32_t
{
    kScriptFrameManualPass = 0x1,
    // The playable's time was set explicitly instead of advanced.
    kScriptFrameTimeSet = 0x2,
    kScriptFrameWrapped = 0x4,
    kScriptFrameStoppedAtEnd = 0x8,
};

// The callback index of a script class: -1 when it overrides none of the
// eight methods below PlayableBehaviour, otherwise (entry position from 1 <<
// 2) | the cache generation. Each class is looked up once; an instance of a
// generic class is keyed by its first ancestor that is not generic.
int16_t ResolveScriptCallbacks(DirectorRuntime& runtime, const Nakri::ClassInfo* scriptClass);
// The entry of an index; the empty entry for an index that is not above 0,
// of another generation or past the entries.
const ScriptCallbackEntry& GetCallbackEntry(const DirectorRuntime& runtime, int16_t index);
// Forgets every class; indexes kept by playables lead to the empty entry.
void ClearScriptCallbackCache(DirectorRuntime& runtime);
ScriptFrameInfo BuildScriptFrameInfo(const Playable& playable, const PlayableFrameInfo& info);

// Calls the playable's script method for the callback when its class has
// one, resolving the playable's index first when it is still 0. info is the
// pass's frame info (null for the callbacks that take the handle only); the
// user data of "ProcessFrame" comes from it. A method that throws is logged
// and the pass goes on; one whose parameters are not those of the callback
// is not called and is reported. Main thread only.
void DeliverScriptCallback(Playable& playable, PlayableScriptCallback callback, const PlayableFrameInfo* info);

// Gives the playable a script object (released with it), or takes it away
// for null, and resolves the callback index at once as the class-taking
// constructor does. Refused, reported, while the playable's graph plays on
// jobs.
bool AttachScriptObject(Playable& playable, System::Object* scriptObject);
