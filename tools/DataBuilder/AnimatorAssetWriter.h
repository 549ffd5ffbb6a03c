#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AnimationClip;
class Avatar;
class AvatarMask;
class Object;
class RuntimeAnimatorController;
class ScriptObjectWriter;
class SerializedFileWriter;
class TypeTree;

// The fixture assets: an avatar "Walker" of a root, "Hips" (its root-motion
// node) and "Hips/Spine"; a mask "UpperBody" of the body and head with the
// spine's path; the clips "Idle" and "Walk"; and the controller
// "Locomotion": a float "Speed" (default 0) and a trigger "Stop", one layer
// "Base" over the state machine "Base" whose states "Idle" (clip 0, the
// default) and "Walk" (clip 1) lead to each other: Idle to Walk when Speed
// is greater than 0.5, over 0.25 s of fixed duration, Walk to Idle on Stop.
// The caller destroys them.
struct AnimatorAssetFixture
{
    Avatar* avatar = nullptr;
    AvatarMask* mask = nullptr;
    AnimationClip* clips[2] = {nullptr, nullptr};
    RuntimeAnimatorController* controller = nullptr;
};
AnimatorAssetFixture MakeAnimatorAssetFixture();
void DestroyAnimatorAssetFixture(AnimatorAssetFixture& fixture);

// Adds the fixture's objects to a file under consecutive identifiers from
// firstIdentifier: the avatar, the mask, the clips, then the controller.
void AddAnimatorAssetFixture(SerializedFileWriter& file, const AnimatorAssetFixture& fixture, int64_t firstIdentifier);

// Adds a controller with its state-machine behaviours under consecutive
// identifiers from firstIdentifier: each behaviour's script the first time
// it is met, the behaviour, then the controller. False, reported, when a
// behaviour is missing or has no script; nothing more is added then.
// Answers the next free identifier through nextIdentifier.
bool AddAnimatorControllerWithBehaviours(SerializedFileWriter& file, ScriptObjectWriter& scripts,
                                         RuntimeAnimatorController& controller, int64_t firstIdentifier,
                                         int64_t* nextIdentifier = nullptr);

// The seeds of the animator-asset fuzz target by file name. Each begins
// with the target's mode byte (bits 0-1 the class: 0 avatar, 1 mask, 2
// controller; bit 2 the byte-swapped reader), then the stored bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildAnimatorAssetSeeds();
