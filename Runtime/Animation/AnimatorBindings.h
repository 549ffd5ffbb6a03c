#pragma once

#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/AvatarConstant.h"
#include "Runtime/Animation/Kinova/ClipValues.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"

#include <cstdint>

class Animator;
class Object;
class Transform;

namespace kinova
{
struct AnimationSetBindings;
struct ValueArrayMask;
struct ValueArray;
struct ValueArrayConstant;
} // namespace kinova

// One transform reached below the avatar root, with the hash of its path.
struct AnimatorTransformPath
{
    uint32_t pathHash = 0;
    Transform* transform = nullptr;
    int32_t nodeIndex = -1;
};

struct AnimatorExposedTransform
{
    Transform* transform = nullptr;
    int32_t exposedIndex = -1;
    int32_t nodeIndex = -1;
};

// The avatar skeleton's nodes mapped to transforms.
struct AvatarTransformBinding
{
    int32_t nodeCount = 0;
    Transform** nodeTransforms = nullptr;
    int32_t boundMask = 0;
    int32_t rootObjectID = 0;
    uint32_t exposedCount = 0;
    AnimatorExposedTransform* exposed = nullptr;
    kinova::SkeletonPose* bindPose = nullptr;
};

// The avatar's world transform as last read from a root element (one
// without a parent), with the local values it came from: the same values
// give the same world transform, which is then not read again.
struct AvatarRootReading
{
    bool valid = false;
    TransformTRS local{};
    kinova::math::xform world;
};

struct AnimatorAvatarBinding
{
    const kinova::AvatarConstant* constant = nullptr;
    kinova::AvatarInput* input = nullptr;
    kinova::AvatarOutput* output = nullptr;
    kinova::AvatarMemory* memory = nullptr;
    kinova::AvatarWorkspace* workspace = nullptr;
    AvatarTransformBinding* transforms = nullptr;
    bool built = false;
    bool ownsConstant = false;
    AvatarRootReading rootReading;
};

// Curve kinds of a transform binding.
enum TransformCurveKind : int32_t
{
    kTransformCurvePosition = 1,
    kTransformCurveQuaternion = 2,
    kTransformCurveScale = 3,
    kTransformCurveEuler = 4,
};

struct TransformCurveBinding
{
    int32_t kind = 0;
    Transform* transform = nullptr;
};

// A bound transform as the write-back walks them: where its position,
// rotation and scale sit among the values of their kinds (-1 for none).
struct TransformElementWrite
{
    Transform* transform = nullptr;
    int32_t position = -1;
    int32_t rotation = -1;
    int32_t scale = -1;
};

struct BindingValueSet
{
    kinova::ValueArrayConstant* valueConstant = nullptr;
    kinova::ValueArray* defaultValues = nullptr;
    // Per avatar node, where its values sit (-1 for none).
    kinova::ValueBindingTriple* nodeMap = nullptr;
    // Node i's triple is nodeMap[i]: the identity, for the passes that take
    // a node-to-triple table.
    int32_t* nodeToTriple = nullptr;
    int32_t nodeCount = 0;
    const kinova::AnimationSetBindings* curves = nullptr;
};

// Built as one block; the value set is allocated beside it.
struct ControllerBindings
{
    int32_t transformBindingCount = 0;
    TransformCurveBinding* transformBindings = nullptr;
    int32_t floatBindingCount = 0;
    BoundGenericCurve* floatBindings = nullptr;
    int32_t objectBindingCount = 0;
    BoundGenericCurve* objectBindings = nullptr;
    BindingValueSet* valueSet = nullptr;
    int32_t boundTRS = 0;
    bool allConstantsDropped = false;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    bool* scaleFlags = nullptr;
    int32_t transformWriteCount = 0;
    TransformElementWrite* transformWrites = nullptr;
};

// Frees the set built from the outputs' clips; null for a set the
// controller asset owns.
using AnimationSetFreeFunction = void (*)(kinova::AnimationSetBindings* set, kinova::memory::Allocator& allocator);

struct AnimationSetOwner
{
    MemLabel label = kMemAnimation;
    AnimationSetFreeFunction free = nullptr;
    kinova::AnimationSetBindings* set = nullptr;
};

struct AnimatorControllerBinding
{
    ControllerBindings* bindings = nullptr;
    AnimationSetOwner setOwner;
    // The values each pass asks for: the root values and the gravity weight
    // for root motion, everything else for the animation. Made with the
    // bindings, so that the jobs need not build them every frame.
    kinova::ValueArrayMask* rootMotionMask = nullptr;
    kinova::ValueArrayMask* animationMask = nullptr;
};

// The animator's binding steps, main thread only, never while its jobs run.
void BuildAvatarBinding(Animator& animator);
void ReleaseAvatarBinding(Animator& animator);
void BuildControllerBinding(Animator& animator);
void ReleaseControllerBinding(Animator& animator);
Transform* FindAvatarRoot(Animator& animator);
void UpdateEvaluationConstant(Animator& animator);

// The transform below which the most nodes of the avatar skeleton match
// (first of equals; the search stops once no later candidate can win); the
// start transform itself for an avatar without skeleton nodes or no match.
Transform* FindAvatarRoot(Transform& start, const kinova::AvatarConstant* constant, bool hasTransformHierarchy);
// The skeleton nodes matched below transform for the children of node.
int32_t MatchSkeleton(Transform& transform, const kinova::Skeleton& skeleton, int32_t node, uint32_t pathState);
// root and its descendants depth first with their path hashes; nodeIndex
// from the skeleton's IDs (skeleton mode) or the path-ID list.
enum AnimatorPathMode : int32_t
{
    kPathsSkeleton,
    kPathsExposed,
};
void CollectTransformPaths(Transform& root, const kinova::AvatarConstant* constant, AnimatorPathMode mode,
                           dynamic_array<AnimatorTransformPath>& paths);
// The number of transform curves to keep: the constant ones that follow the
// last curve differing from the scene (1e-5) are dropped.
// Without a transform a curve of an avatar node compares with the default
// pose (positions, quaternions and scales; such an Euler curve is kept).
int64_t ConstantCurveCut(const kinova::AnimationSetBindings& set, Transform* const* curveTransforms,
                         const int32_t* curveNodes = nullptr, const kinova::SkeletonPose* defaultPose = nullptr);

// The avatar binding's and the controller binding's records for a hierarchy
// and a set, without an animator: what BuildAvatarBinding and
// BuildControllerBinding make of them.
AvatarTransformBinding* BindAvatarTransforms(Transform& root, const kinova::AvatarConstant& constant,
                                             kinova::memory::Allocator& allocator);
// The reduced hierarchy: the root's direct children named in the avatar's
// path-ID list.
AvatarTransformBinding* BindExposedTransforms(Transform& root, const kinova::AvatarConstant& constant,
                                              kinova::memory::Allocator& allocator);
// With exposed transforms (the reduced hierarchy) the curves of skeleton
// nodes drive the skeleton pose instead of transforms and their defaults
// come from the avatar's default pose.
ControllerBindings* CreateControllerBindings(const kinova::AnimationSetBindings& set, Transform& root,
                                             const kinova::AvatarConstant& constant, bool allowConstantOptimisation,
                                             kinova::memory::Allocator& allocator,
                                             const AvatarTransformBinding* exposed = nullptr);
void DestroyControllerBindings(ControllerBindings* bindings, kinova::memory::Allocator& allocator);
void DestroyAvatarTransformBinding(AvatarTransformBinding* binding, kinova::memory::Allocator& allocator);
// The scene's current values as the defaults of the bindings; in the
// reduced hierarchy the transform values come from the default pose.
void ReadDefaultValues(ControllerBindings& bindings, const kinova::SkeletonPose* defaultPose = nullptr);
