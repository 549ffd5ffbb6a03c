#pragma once

#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinova/ClipSampling.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Animation/Kinova/ValueArray.h"

#include <cstdint>

// Sampled clip curves into an animator's value arrays and skeleton poses:
// per value the binding names the curve where it begins (-1 for none); what
// the clip does not animate comes from base values. The writers run per
// node and frame inside animation jobs and allocate nothing. A curve index
// whose curves lie past the clip output counts as none.
namespace kinova
{
// The index arrays of one clip for a layout, as the animation set builds
// them; a null array reads as -1 throughout.
using ClipValueBinding = ClipCurveMap;

// The values of one skeleton node: position, rotation and scale value
// index, -1 (any index past its kind) for none.
struct ValueBindingTriple
{
    uint32_t m_PositionIndex = uint32_t(-1);
    uint32_t m_RotationIndex = uint32_t(-1);
    uint32_t m_ScaleIndex = uint32_t(-1);
};

// Positions, rotations, scales, integers, then floats. A value with curves
// takes them and is marked written; one without takes the base value and
// defaultValid. With a requested mask only its values are visited (integers
// always). Quaternion curves are normalised (a squared length of at most
// 1e-30 gives the identity); Euler curves, in degrees, turn into a
// quaternion in the value's rotation order; an integer is the first 32 bits
// of the mapping record (of mappingRecordSize bytes) that the curve's value
// numbers.
void WriteClipValues(const ValueArray* base, const ClipOutput& clip, const ClipValueBinding& binding,
                     int32_t mappingRecordSize, ValueArray* output, ValueArrayMask* outputMask, bool defaultValid,
                     const ValueArrayMask* requested);
void WriteClipFloatValues(const ClipValueBinding& binding, const ClipOutput& clip, const ValueArray* base,
                          bool defaultValid, ValueArray* output, ValueArrayMask* outputMask,
                          const ValueArrayMask* requested);
// One position, rotation and scale value (an index of -1 skips its kind).
void WriteClipRootValues(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray* base,
                         const ClipOutput& clip, const ClipValueBinding& binding, ValueArray* output,
                         ValueArrayMask* outputMask, bool defaultValid);

// For each requested value with curves (positions, rotations, scales and
// floats): its value at the clip's first and last frame and in the
// reference pose (the first frame where the clip has none). Rotation curves
// are taken as they are; Euler curves are converted. Values without curves
// stay untouched. A null requested mask asks for every value.
void ExtractClipValueDeltas(const ClipMuscleConstant& constant, const ClipValueBinding& binding,
                            const ValueArrayMask* requested, ValueArray* start, ValueArray* stop,
                            ValueArray* reference);
void ExtractClipFloatDeltas(const ClipMuscleConstant& constant, const ClipValueBinding& binding,
                            const ValueArrayMask* requested, ValueArray* start, ValueArray* stop,
                            ValueArray* reference);
// The same for one transform; a part that is skipped, not requested or not
// animated is the identity's.
void ExtractClipRootDeltas(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                           const ClipMuscleConstant& constant, const ClipValueBinding& binding,
                           const ValueArrayMask* requested, math::xform& start, math::xform& stop,
                           math::xform& reference);

// Nodes from 0 (1 with skipRoot) below nodeCount whose skip entry is -1 (or
// every node without a skip list) take each part from the values at their
// triple, or from the default pose where the index is none.
void ValuesToSkeletonPose(uint32_t nodeCount, const SkeletonPose* defaultPose, const ValueArray* values,
                          const ValueBindingTriple* triples, SkeletonPose* output, const int32_t* skipList,
                          bool skipRoot);
// The same along the chain from a node up to the stop node (not included)
// or the root, parents first; the map gives each node's triple and default
// pose entry (-1: the node is left).
void ValuesToSkeletonPoseChain(const Skeleton* skeleton, const SkeletonPose* defaultPose, const ValueArray* values,
                               const ValueBindingTriple* triples, const int32_t* nodeToTriple, SkeletonPose* output,
                               int32_t from, int32_t stop);
// Each node's parts into the values its triple names.
void SkeletonPoseToValues(const SkeletonPose* pose, const ValueBindingTriple* triples, ValueArray* values);
void SkeletonPoseToValuesChain(const Skeleton* skeleton, const SkeletonPose* pose, const ValueBindingTriple* triples,
                               const int32_t* nodeToTriple, ValueArray* values, int32_t from, int32_t stop);
} // namespace kinova
