/*
 * Finds the callback methods a script class overrides, remembers them per class and calls them on
 * a playable's script object. AttachScriptObject stores the object and a small cache index;
 * DeliverScriptCallback resolves that index if it is still 0, fetches the method and invokes it.
 * The class map, the entries and the cache generation live in the DirectorRuntime, and an index is
 * checked against the current generation before its entry is used.
 */
#include "Runtime/Director/ScriptPlayableCallbacks.h"

#include "Managed/CorvaEngine/Playables/Playable.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Services/Logging/LogAssert.h"

// The frame record is handed to the script by address, so both layouts must agree: 8 + 8 bytes for
// the id and delta time, then four 4-byte fields, 32 in all. A field added on one side only fails
// the build here.
static_assert(sizeof(ScriptFrameInfo) == sizeof(CorvaEngine::Playables::FrameData) &&
                  offsetof(ScriptFrameInfo, deltaTime) == offsetof(CorvaEngine::Playables::FrameData, m_DeltaTime) &&
                  offsetof(ScriptFrameInfo, weight) == offsetof(CorvaEngine::Playables::FrameData, m_Weight) &&
                  offsetof(ScriptFrameInfo, effectiveSpeed) ==
                      offsetof(CorvaEngine::Playables::FrameData, m_EffectiveSpeed) &&
                  offsetof(ScriptFrameInfo, flags) == offsetof(CorvaEngine::Playables::FrameData, m_Flags),
              "scripts read the frame record as their frame structure");
static_assert(sizeof(PlayableHandle) == sizeof(CorvaEngine::Playables::Playable),
              "scripts read the handle as their playable");

namespace
{
struct CallbackName
{
    const char* name;
    PlayableScriptCallback slot;
};

// The order the methods are looked up in; each goes into its own slot.
constexpr CallbackName kLookupOrder[] = {
    {"PrepareFrame", kScriptPrepareFrame},         {"ProcessFrame", kScriptProcessFrame},
    {"OnPlayableCreate", kScriptOnPlayableCreate}, {"OnPlayableDestroy", kScriptOnPlayableDestroy},
    {"OnBehaviourPlay", kScriptOnBehaviourPlay},   {"OnBehaviourPause", kScriptOnBehaviourPause},
    {"OnGraphStart", kScriptOnGraphStart},         {"OnGraphStop", kScriptOnGraphStop},
};

// These callbacks get the frame as second argument. CallbackParameters, MatchesCallbackParameters
// and DeliverScriptCallback all ask here, so the reported signature, the check and the arguments
// passed stay in step.
bool TakesFrame(PlayableScriptCallback callback)
{
    return callback == kScriptPrepareFrame || callback == kScriptProcessFrame || callback == kScriptOnBehaviourPlay ||
           callback == kScriptOnBehaviourPause;
}

const char* CallbackParameters(PlayableScriptCallback callback)
{
    if (callback == kScriptProcessFrame)
        return "Playable, FrameData, object";
    return TakesFrame(callback) ? "Playable, FrameData" : "Playable";
}

// The arguments go by address in fixed layouts: a method whose parameters
// have other types would read them as something else.
bool MatchesCallbackParameters(const Nakri::MethodInfo* method, PlayableScriptCallback callback)
{
    // ProcessFrame takes three parameters, PrepareFrame two and OnGraphStart one.
    const int32_t count = callback == kScriptProcessFrame ? 3 : TakesFrame(callback) ? 2 : 1;
    if (GetScriptingMethodParamCount(method) != count)
        return false;
    // Either handle type will do for the first parameter, because the argument is the address of a
    // PlayableHandle, which the assertion above holds to the size of the script's Playable.
    const Nakri::ClassInfo* playable = GetScriptingMethodParamType(method, 0);
    if (playable != Nakri::ClassOf<CorvaEngine::Playables::Playable>::Get() &&
        playable != Nakri::ClassOf<CorvaEngine::Playables::PlayableHandle>::Get())
        return false;
    if (count >= 2 &&
        GetScriptingMethodParamType(method, 1) != Nakri::ClassOf<CorvaEngine::Playables::FrameData>::Get())
        return false;
    // The user data goes in as an object reference, so the third parameter may be any type that is
    // not a value type.
    return count < 3 || !IsScriptingValueType(GetScriptingMethodParamType(method, 2));
}
} // namespace

int16_t ResolveScriptCallbacks(DirectorRuntime& runtime, const Nakri::ClassInfo* scriptClass)
{
    if (scriptClass == nullptr)
        return -1;
    DirectorRuntime::ScriptClassMap& map = runtime.m_ScriptClassMap;
    if (auto found = map.find(scriptClass); found != map.end())
        return found->second;

    // Only overrides count: the search stops before PlayableBehaviour, or
    // before the root for a class outside its hierarchy.
    const Nakri::ClassInfo* behaviour = GetCoreScriptingClasses().Class(kCorePlayableBehaviour);
    const Nakri::ClassInfo* stop = scriptClass;
    while (stop != behaviour && GetScriptingClassParent(stop) != nullptr)
        stop = GetScriptingClassParent(stop);
    // The result is stored under this key only. An instance of a generic class therefore misses
    // the first lookup and finds its answer in the second one, sharing the entry of its key class.
    const Nakri::ClassInfo* key = GetFirstNonGenericClass(scriptClass, stop);
    if (auto found = map.find(key); found != map.end())
        return found->second;

    ScriptCallbackEntry entry = {};
    bool any = false;
    for (const CallbackName& callback : kLookupOrder)
    {
        // Stored by slot, not by loop position: the table lists OnPlayableCreate before
        // OnPlayableDestroy, while the slots have them the other way round.
        entry.methods[callback.slot].method = FindScriptingMethodBelowClass(callback.name, key, stop);
        any = any || entry.methods[callback.slot].method != nullptr;
    }
    if (!any)
    {
        // The negative answer is remembered too, so a class without callbacks is not searched
        // again.
        map[key] = -1;
        return -1;
    }
    // The entry is added before the size is read, so positions start at 1 and no index comes out
    // as 0, which means not yet resolved. The first entry in generation 1 gets (1 << 2) | 1 = 5.
    runtime.m_ScriptCallbackEntries.push_back(entry);
    const int16_t index =
        static_cast<int16_t>((runtime.m_ScriptCallbackEntries.size() << 2) | runtime.m_CacheGeneration);
    map[key] = index;
    return index;
}

const ScriptCallbackEntry& GetCallbackEntry(const DirectorRuntime& runtime, int16_t index)
{
    if (index > 0 && (index & 3) == runtime.m_CacheGeneration)
    {
        // Undoes the packing of ResolveScriptCallbacks: 5 has generation 5 & 3 = 1 and position (5
        // >> 2) - 1 = 0.
        const size_t position = static_cast<size_t>(index >> 2) - 1;
        if (position < runtime.m_ScriptCallbackEntries.size())
            return runtime.m_ScriptCallbackEntries[position];
    }
    return runtime.m_EmptyCallbackEntry;
}

void ClearScriptCallbackCache(DirectorRuntime& runtime)
{
    runtime.m_ScriptClassMap.clear();
    runtime.m_ScriptCallbackEntries.clear();
    // The generation has to fit the two low bits of an index, so it runs 0, 1, 2, 3 and then 0
    // again.
    runtime.m_CacheGeneration = static_cast<uint8_t>((runtime.m_CacheGeneration + 1) & 3);
}

ScriptFrameInfo BuildScriptFrameInfo(const Playable& playable, const PlayableFrameInfo& info)
{
    ScriptFrameInfo frame{info.frameId, info.deltaTime, info.weight, info.effectiveWeight, info.effectiveSpeed, 0};
    if (info.passKind == kManualPass)
        frame.flags |= kScriptFrameManualPass;
    // The flag reports the absence of an advance, hence the negated test.
    if (!playable.HasFlags(kPlayableTimeAdvanced))
        frame.flags |= kScriptFrameTimeSet;
    if (playable.HasFlags(kPlayableWrapped))
        frame.flags |= kScriptFrameWrapped;
    if (playable.HasFlags(kPlayableStoppedAtEnd))
        frame.flags |= kScriptFrameStoppedAtEnd;
    return frame;
}

void DeliverScriptCallback(Playable& playable, PlayableScriptCallback callback, const PlayableFrameInfo* info)
{
    if (!playable.HasScriptObject())
        return;
    DirectorRuntime* runtime = GetDirectorRuntime();
    if (runtime == nullptr)
        return;
    // Only 0 is resolved here. A class without callbacks has -1, which ends the call just below
    // without another search.
    if (playable.GetScriptCallbackIndex() == 0)
        playable.SetScriptCallbackIndex(ResolveScriptCallbacks(*runtime, playable.GetScriptClass()));
    const int16_t index = playable.GetScriptCallbackIndex();
    if (index <= 0)
        return;
    const Nakri::MethodInfo* method = GetCallbackEntry(*runtime, index).methods[callback].method;
    // The script object can be gone although the playable still holds a handle to it; then there
    // is nothing to call.
    System::Object* target = ToManagedObject(playable.GetScriptObject().Resolve());
    if (method == nullptr || target == nullptr)
        return;
    if (!MatchesCallbackParameters(method, callback))
        CORVA_REPORT_RETURN(, kLogModeError, "Failed to call function %s of class %s\nThe function must take (%s).",
                            GetScriptingMethodName(method), GetScriptingClassName(GetScriptingObjectClass(target)),
                            CallbackParameters(callback));

    // The handle and the frame are passed by address, so both locals must live until Invoke
    // returns.
    PlayableHandle handle = GetPlayableHandle(playable);
    ScriptFrameInfo frame = {};
    ScriptingInvocation invocation(target, method);
    invocation.Arguments().AddValuePointer(&handle);
    if (TakesFrame(callback))
    {
        // Without a pass the method still gets its frame argument, with all fields zero, since
        // leaving it out would break the parameter count checked above.
        if (info != nullptr)
            frame = BuildScriptFrameInfo(playable, *info);
        invocation.Arguments().AddValuePointer(&frame);
    }
    if (callback == kScriptProcessFrame)
        invocation.Arguments().AddObject(info != nullptr ? ToManagedObject(info->userData) : nullptr);
    invocation.Invoke(nullptr);
}

bool AttachScriptObject(Playable& playable, System::Object* scriptObject)
{
    // Only attaching is refused; taking the object away with null goes through in any graph state.
    const PlayableGraph* graph = playable.GetGraph();
    if (scriptObject != nullptr && graph != nullptr && graph->HasFlags(kGraphPlaying | kGraphMultiThreaded))
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "A script object cannot be attached to a playable of a running multi-threaded "
                            "PlayableGraph. Stop the PlayableGraph first.");
    // The old object and its index go together. An index left from the old class would pick that
    // class's methods for the new object.
    playable.GetScriptObject().Release();
    playable.SetScriptCallbackIndex(0);
    if (scriptObject == nullptr)
        return true;
    playable.GetScriptObject().AcquireStrong(ToScriptingObjectPtr(scriptObject));
    // With no runtime the index stays 0, and DeliverScriptCallback resolves it on the first
    // callback.
    if (DirectorRuntime* runtime = GetDirectorRuntime())
        playable.SetScriptCallbackIndex(ResolveScriptCallbacks(*runtime, GetScriptingObjectClass(scriptObject)));
    return true;
}
