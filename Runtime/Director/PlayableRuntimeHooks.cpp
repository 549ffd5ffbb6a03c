/*
 * Holds the one installed hooks pointer, which starts at a built-in object whose methods do
 * nothing, so callers need no null check.
 */
#include "Runtime/Director/PlayableRuntimeHooks.h"

namespace
{
constinit PlayableRuntimeHooks s_BuiltInHooks;
constinit PlayableRuntimeHooks* s_Hooks = &s_BuiltInHooks;
} // namespace

int16_t PlayableRuntimeHooks::ResolveScriptCallbacks(const Nakri::ClassInfo*)
{
    return 0;
}

void PlayableRuntimeHooks::DeliverScriptCallback(Playable&, PlayableScriptCallback, const PlayableFrameInfo*) {}

void PlayableRuntimeHooks::WriteAnimatedFields(Playable&) {}

void PlayableRuntimeHooks::DestroyAnimatedFieldEvaluator(AnimatedPropertyEvaluator*) {}

void PlayableRuntimeHooks::ScriptOutputProcessFrame(const dynamic_array<PlayableOutput*>&) {}

PlayableRuntimeHooks& GetPlayableRuntimeHooks()
{
    return *s_Hooks;
}

void SetPlayableRuntimeHooks(PlayableRuntimeHooks* hooks)
{
    // Only the pointer is kept: the hooks must stay alive until another call replaces them.
    s_Hooks = hooks != nullptr ? hooks : &s_BuiltInHooks;
}
