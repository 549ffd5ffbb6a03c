/*
 * Declares the native functions behind the managed audio classes, one for each call the scripts
 * make into the engine. The calls on clips and sources receive the managed object as their first
 * argument, while the two listener calls receive no object at all. The playable calls work on
 * small handle structs passed by pointer: those that create something take a non-const handle to
 * fill and answer with a ScriptingBool, and the others take the handle const. The C++ compiler
 * cannot compare these signatures with the managed declarations, so a change in argument order or
 * width has to be made on both sides together.
 */
#pragma once

// The internal calls of CorvaEngine.AudioClip, CorvaEngine.AudioListener and
// CorvaEngine.AudioSource (their registered names are in the internal-calls
// list).

#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Runtime/Director/PlayableHandle.h"

#include <cstdint>

namespace System
{
// Only pointers to the string are passed below, so the incomplete type is enough and its header
// need not be included here.
class String;
}

float AudioClip_get_length(CorvaEngine::AudioClip* self);

float AudioListener_get_volume();
// Booleans cross the boundary as ScriptingBool, not as C++ bool; CameraBindings.cpp shows the
// conversion, with IsTrue() inwards and the ScriptingBool constructor outwards.
void AudioListener_set_pause(ScriptingBool pause);

float AudioSource_get_volume(CorvaEngine::AudioSource* self);
void AudioSource_set_volume(CorvaEngine::AudioSource* self, float volume);
void AudioSource_set_pitch(CorvaEngine::AudioSource* self, float pitch);
void AudioSource_set_time(CorvaEngine::AudioSource* self, float seconds);
CorvaEngine::AudioClip* AudioSource_get_clip(CorvaEngine::AudioSource* self);
void AudioSource_set_clip(CorvaEngine::AudioSource* self, CorvaEngine::AudioClip* clip);
// This delay is an unsigned 64-bit integer, while PlayDelayed takes a float. The two are not
// interchangeable: 0.5 passed here would be cut to 0.
void AudioSource_Play(CorvaEngine::AudioSource* self, uint64_t delay);
void AudioSource_PlayDelayed(CorvaEngine::AudioSource* self, float delay);
void AudioSource_Stop(CorvaEngine::AudioSource* self);
void AudioSource_INTERNAL_CALL_Pause(CorvaEngine::AudioSource* self);
void AudioSource_INTERNAL_CALL_UnPause(CorvaEngine::AudioSource* self);
ScriptingBool AudioSource_get_isPlaying(CorvaEngine::AudioSource* self);
// The clip and the scale come with the call, where Play and PlayDelayed take neither.
void AudioSource_PlayOneShot(CorvaEngine::AudioSource* self, CorvaEngine::AudioClip* clip, float volumeScale);
void AudioSource_set_loop(CorvaEngine::AudioSource* self, ScriptingBool loop);
void AudioSource_set_playOnAwake(CorvaEngine::AudioSource* self, ScriptingBool playOnAwake);
void AudioSource_set_panStereo(CorvaEngine::AudioSource* self, float pan);
void AudioSource_set_spatialBlend(CorvaEngine::AudioSource* self, float blend);
void AudioSource_set_mute(CorvaEngine::AudioSource* self, ScriptingBool mute);
void AudioSource_set_minDistance(CorvaEngine::AudioSource* self, float distance);
void AudioSource_set_maxDistance(CorvaEngine::AudioSource* self, float distance);

// The audio playables' calls ("CorvaEngine.Audio.AudioClipPlayable::",
// "CorvaEngine.Audio.AudioMixerPlayable::", "CorvaEngine.Audio.
// AudioPlayableOutput::" and "CorvaEngine.Playables.
// AudioPlayableGraphExtensions::"). Handles come by address and are tested
// first; a valid handle of another kind counts as an invalid one.
CorvaEngine::AudioClip* AudioClipPlayable_INTERNAL_CALL_GetClipInternal(const PlayableHandle* handle);
// The handle stays const although this is a setter, because the change is made to the playable it
// refers to and not to the handle itself.
void AudioClipPlayable_INTERNAL_CALL_SetClipInternal(const PlayableHandle* handle, CorvaEngine::AudioClip* clip);
ScriptingBool AudioClipPlayable_INTERNAL_CALL_GetLoopedInternal(const PlayableHandle* handle);
void AudioClipPlayable_INTERNAL_CALL_SetLoopedInternal(const PlayableHandle* handle, ScriptingBool looped);
ScriptingBool AudioClipPlayable_INTERNAL_CALL_GetIsPlayingInternal(const PlayableHandle* handle);
double AudioClipPlayable_INTERNAL_CALL_GetStartDelayInternal(const PlayableHandle* handle);
// Both delays of a clip playable are double in their getters and setters. Passing one through a
// float, as the AudioSource calls above use, would lose precision.
void AudioClipPlayable_INTERNAL_CALL_SetStartDelayInternal(const PlayableHandle* handle, double delay);
double AudioClipPlayable_INTERNAL_CALL_GetPauseDelayInternal(const PlayableHandle* handle);
void AudioClipPlayable_INTERNAL_CALL_SetPauseDelayInternal(const PlayableHandle* handle, double delay);
// graph is only read; handle is the output, so the caller must supply storage for it and check the
// returned value before using what it holds.
ScriptingBool AudioClipPlayable_INTERNAL_CALL_InternalCreateAudioClipPlayable(const PlayableGraphHandle* graph,
                                                                              CorvaEngine::AudioClip* clip,
                                                                              ScriptingBool looping,
                                                                              PlayableHandle* handle);
ScriptingBool AudioClipPlayable_INTERNAL_CALL_ValidateType(const PlayableHandle* handle);
ScriptingBool AudioMixerPlayable_INTERNAL_CALL_GetAutoNormalizeInternal(const PlayableHandle* handle);
void AudioMixerPlayable_INTERNAL_CALL_SetAutoNormalizeInternal(const PlayableHandle* handle, ScriptingBool normalize);
// inputCount is signed, like the managed int it comes from, so the type itself does not keep out a
// negative count.
ScriptingBool AudioMixerPlayable_INTERNAL_CALL_CreateAudioMixerPlayableInternal(const PlayableGraphHandle* graph,
                                                                                int32_t inputCount,
                                                                                ScriptingBool normalizeInputVolumes,
                                                                                PlayableHandle* handle);
// Outputs are named by PlayableOutputHandle, a separate type from the PlayableHandle of the clip
// and mixer calls.
CorvaEngine::AudioSource* AudioPlayableOutput_INTERNAL_CALL_InternalGetTarget(const PlayableOutputHandle* handle);
void AudioPlayableOutput_INTERNAL_CALL_InternalSetTarget(const PlayableOutputHandle* handle,
                                                         CorvaEngine::AudioSource* target);
// The name arrives as a managed string and needs converting before native code can use its
// characters; CoreModuleBindings.cpp does this with ScriptingStringToCoreString.
ScriptingBool AudioPlayableGraphExtensions_INTERNAL_CALL_InternalCreateAudioOutput(const PlayableGraphHandle* graph,
                                                                                   System::String* name,
                                                                                   PlayableOutputHandle* handle);
