#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

namespace Nakri
{
class ClassInfo;
}

class AnimatedPropertyEvaluator;
class Playable;
class PlayableOutput;
struct PlayableFrameInfo;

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

// Where playables and outputs reach the director runtime's script side: the
// callback cache, the animated-field evaluator and the script output's frame
// walk. Until the runtime installs its own, these do nothing: no callback
// index is resolved and nothing is delivered.
class PlayableRuntimeHooks
{
public:
    virtual ~PlayableRuntimeHooks() = default;

    // The callback index of a script class: 0 leaves it to be resolved when
    // the first callback is due.
    virtual int16_t ResolveScriptCallbacks(const Nakri::ClassInfo* scriptClass);
    // Calls the playable's script method, if its class has one; info is null
    // for the callbacks that take the handle only, and carries the user data
    // of "ProcessFrame".
    virtual void DeliverScriptCallback(Playable& playable, PlayableScriptCallback callback,
                                       const PlayableFrameInfo* info);
    // The playable's evaluator writes the script object's fields at the
    // playable's local time.
    virtual void WriteAnimatedFields(Playable& playable);
    virtual void DestroyAnimatedFieldEvaluator(AnimatedPropertyEvaluator* evaluator);
    // The stage function of script outputs: the ProcessFrame walk below each.
    virtual void ScriptOutputProcessFrame(const dynamic_array<PlayableOutput*>& outputs);
};

PlayableRuntimeHooks& GetPlayableRuntimeHooks();
// Null puts the built-in hooks back.
void SetPlayableRuntimeHooks(PlayableRuntimeHooks* hooks);
