#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AnimationClip;
class TypeTree;

// The stored forms of an animation clip that the engine reads: the current
// layout, or the same fields under older versions of the clip (4 and 5 also
// carry "m_AnimationType": 1 for a legacy clip, 2 otherwise), of its
// bindings (1: "classID" of type "Type*" in place of "typeID") and of its
// muscle clip (1 and 2). Compressed or not as the clip says.
struct AnimationClipWriteOptions
{
    int clipVersion = 6;
    int bindingVersion = 2;
    int muscleVersion = 3;
    bool bigEndian = false;
};

// The clip's stored bytes, in the file's byte order, and the type tree that
// describes them. Writing may give the clip its muscle clip constant.
std::vector<uint8_t> WriteAnimationClipBytes(AnimationClip& clip,
                                             const AnimationClipWriteOptions& options = AnimationClipWriteOptions());
std::shared_ptr<TypeTree>
BuildAnimationClipTypeTree(AnimationClip& clip, const AnimationClipWriteOptions& options = AnimationClipWriteOptions());

// The seeds of the animation clip fuzz target that carry Kinova samples, by
// file name: a generic clip with streamed root curves, dense and constant
// curves, looping and loop-blended ("muscle-generic"), and a humanoid clip
// with motion, root, foot and muscle curves, a reference pose and a delta
// pose, mirrored and with its height from the feet ("muscle-humanoid").
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildAnimationClipSeeds();
