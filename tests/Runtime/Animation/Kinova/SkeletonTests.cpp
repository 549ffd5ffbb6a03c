/*
 * Checks skeleton records, index maps and local/global transform conversions, mostly against
 * double-precision references or hand-worked values. Skeletons live in a TestBlob, as do the poses
 * of the transform tests, while the record tests create and destroy through a CountingAllocator so
 * that requests and leaks can be counted. Transform tests fill a local pose, run a whole-tree or
 * chain conversion, and compare with the same walk done in doubles. Where an operation may write
 * only some nodes, the target is first filled with markers, and nodes off the chain must still
 * hold them afterwards.
 */
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "tests/Runtime/Animation/Kinova/KinovaReference.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace kinova;
using namespace kinova::math;
using namespace kinova_test;

// Random local transforms: rotations anywhere, positive non-uniform scales.
void Randomize(SkeletonPose* pose, std::mt19937& random)
{
    // Scales keep clear of zero so that a round trip can recover the local transform: going from
    // global back to local divides by the parent's scale, and a zero axis cannot be undone.
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    for (uint32_t i = 0; i < pose->m_Count; ++i)
    {
        xform& x = At(pose, int32_t(i));
        x.t = RandomVector(random, 2.0f);
        x.q = RandomUnitQuaternion(random);
        x.s = float4(scale(random), scale(random), scale(random), 1.0f);
    }
}

// The global transforms by a double-precision walk of the parents.
std::vector<dxform> ReferenceGlobals(const Skeleton* skeleton, SkeletonPose* local)
{
    // A single forward pass is enough only because each parent has a lower index than its child,
    // so globals[parent] is already filled when the child needs it. Skeletons passed here must
    // keep that order.
    std::vector<dxform> globals(skeleton->m_Count);
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        const int32_t parent = skeleton->m_Node.Get()[i].parentIndex;
        // The root is picked by its index 0, not by its parent field, so a -1 there is never used
        // as an index.
        globals[i] = i == 0 ? D(At(local, 0)) : Compose(globals[parent], D(At(local, int32_t(i))));
    }
    return globals;
}

// A marker transform, to tell which nodes an operation wrote.
xform Marker(float value)
{
    // All the components are equal, so q is not a unit quaternion. A marker suits byte comparison;
    // a test that composes on top of one must replace q first.
    xform x;
    x.t = float4(value, value, value, value);
    x.q = float4(value, value, value, value);
    x.s = float4(value, value, value, value);
    return x;
}

// Compares bits rather than floats: a NaN matches the same NaN, and 0.0 differs from -0.0. Use it
// for values that must have been copied or left alone, not for computed ones.
bool SameBytes(const xform& a, const xform& b)
{
    return std::memcmp(&a, &b, sizeof(xform)) == 0;
}

// 0 root; 1, 2 under it; 3 under 1; 4 under 3; 5 under 2; 6 under 4.
const std::vector<int32_t> kTree = {-1, 0, 0, 1, 3, 2, 4};

TEST(SkeletonRecords, PosesAndMatrixPosesStartAtTheIdentity)
{
    for (int count : {1, 3})
    {
        SCOPED_TRACE(count);
        TestBlob blob;
        // The parent fields are all 0, the root's included, which does no harm because nothing in
        // this test walks the tree.
        const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{std::vector<int32_t>(count, 0)});
        CountingAllocator allocator;
        SkeletonPose* pose = CreateSkeletonPose(skeleton, allocator);
        SkeletonMatrixPose* matrices = CreateSkeletonMatrixPose(skeleton, allocator);
        ASSERT_NE(pose, nullptr);
        ASSERT_NE(matrices, nullptr);
        ASSERT_EQ(pose->m_Count, uint32_t(count));
        ASSERT_EQ(matrices->m_Count, uint32_t(count));
        for (int i = 0; i < count; ++i)
        {
            const xform& x = pose->m_X.Get()[i];
            EXPECT_EQ(x.t, float4(0, 0, 0, 0));
            EXPECT_EQ(x.q, float4(0, 0, 0, 1));
            EXPECT_EQ(x.s, float4(1, 1, 1, 1));
            const float4x4& m = matrices->m_X.Get()[i];
            EXPECT_EQ(m.x, float4(1, 0, 0, 0));
            EXPECT_EQ(m.y, float4(0, 1, 0, 0));
            EXPECT_EQ(m.z, float4(0, 0, 1, 0));
            EXPECT_EQ(m.t, float4(0, 0, 0, 0));
        }
        // A 16-byte header at 8, then the elements at 16.
        const auto& requests = allocator.Requests();
        // Two records of two blocks each: 0 and 1 are the pose's header and elements, 2 and 3 the
        // matrix pose's. That is why the element checks look at 1 and 3.
        ASSERT_EQ(requests.size(), 4u);
        EXPECT_EQ(requests[0].size, 16u);
        EXPECT_EQ(requests[0].alignment, 8u);
        EXPECT_EQ(requests[1].size, count * sizeof(xform));
        EXPECT_EQ(requests[1].alignment, 16u);
        EXPECT_EQ(requests[3].size, count * sizeof(float4x4));
        EXPECT_EQ(requests[3].alignment, 16u);
        // Each destroy has to give back both the element array and the header, which makes the
        // four deallocations expected below.
        DestroySkeletonPose(pose, allocator);
        DestroySkeletonMatrixPose(matrices, allocator);
        EXPECT_EQ(allocator.LiveCount(), 0u);
        EXPECT_EQ(allocator.Deallocations(), 4u);
    }
}

TEST(SkeletonRecords, MasksCopyTheirElementsOverAZeroFill)
{
    // The negative weight shows that weights are copied as they are, without clamping to 0..1.
    const SkeletonMaskElement source[3] = {{0x11111111u, 0.5f}, {0x22222222u, 1.0f}, {0xfffffffeu, -2.0f}};
    CountingAllocator allocator;
    SkeletonMask* mask = CreateSkeletonMask(3, source, allocator);
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->m_Count, 3u);
    EXPECT_EQ(std::memcmp(mask->m_Data.Get(), source, sizeof(source)), 0);
    // Request 0 is the header; request 1 holds three elements of a 4-byte hash and a 4-byte
    // weight, 3 * 8 = 24 bytes.
    EXPECT_EQ(allocator.Requests()[1].size, 24u);
    EXPECT_EQ(allocator.Requests()[1].alignment, 4u);

    // A null source is allowed and leaves the zero fill in place.
    SkeletonMask* zeroed = CreateSkeletonMask(2, nullptr, allocator);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(zeroed->m_Data.Get()[0].m_PathHash, 0u);
    EXPECT_EQ(zeroed->m_Data.Get()[1].m_Weight, 0.0f);

    SkeletonMask* clone = CloneSkeletonMask(mask, allocator);
    ASSERT_NE(clone, nullptr);
    // The clone must own an array of its own, because mask and clone are destroyed separately
    // below.
    EXPECT_NE(clone->m_Data.Get(), mask->m_Data.Get());
    EXPECT_EQ(std::memcmp(clone->m_Data.Get(), source, sizeof(source)), 0);
    EXPECT_EQ(CloneSkeletonMask(nullptr, allocator), nullptr);

    DestroySkeletonMask(mask, allocator);
    DestroySkeletonMask(zeroed, allocator);
    DestroySkeletonMask(clone, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

TEST(SkeletonRecords, CountZeroStoresANullOffsetAndNullDestroysNothing)
{
    TestBlob blob;
    const Skeleton* empty = BuildSkeleton(blob, SkeletonShape{});
    CountingAllocator allocator;
    SkeletonPose* pose = CreateSkeletonPose(empty, allocator);
    SkeletonMatrixPose* matrices = CreateSkeletonMatrixPose(empty, allocator);
    SkeletonMask* mask = CreateSkeletonMask(0, nullptr, allocator);
    ASSERT_NE(pose, nullptr);
    ASSERT_NE(matrices, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(pose->m_X.IsNull());
    EXPECT_TRUE(matrices->m_X.IsNull());
    EXPECT_TRUE(mask->m_Data.IsNull());
    // One header for each of the three records and no request for an empty array.
    EXPECT_EQ(allocator.Requests().size(), 3u);
    DestroySkeletonPose(pose, allocator);
    DestroySkeletonMatrixPose(matrices, allocator);
    DestroySkeletonMask(mask, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);

    // The count is taken after the real destroys, so the three null calls must add nothing to it.
    const size_t before = allocator.Deallocations();
    DestroySkeletonPose(nullptr, allocator);
    DestroySkeletonMatrixPose(nullptr, allocator);
    DestroySkeletonMask(nullptr, allocator);
    EXPECT_EQ(allocator.Deallocations(), before);
}

TEST(SkeletonRecords, ARefusedArrayGivesNullAndKeepsNothing)
{
    TestBlob blob;
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{kTree});
    // 0 refuses the header itself; 1 grants a header and refuses the array after it. In the second
    // case the creator must release the header it already holds, or LiveCount would stay above
    // zero.
    for (size_t refused : {0u, 1u})
    {
        SCOPED_TRACE(refused);
        CountingAllocator allocator;
        allocator.RefuseFrom(refused);
        EXPECT_EQ(CreateSkeletonPose(skeleton, allocator), nullptr);
        EXPECT_EQ(CreateSkeletonMatrixPose(skeleton, allocator), nullptr);
        EXPECT_EQ(CreateSkeletonMask(4, nullptr, allocator), nullptr);
        EXPECT_EQ(allocator.LiveCount(), 0u);
    }
}

TEST(SkeletonRecords, APoseCopiedAsBytesReadsTheSame)
{
    std::mt19937 random(8);
    TestBlob blob;
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{kTree});
    SkeletonPose* pose = BuildPose(blob, skeleton);
    ASSERT_NE(pose, nullptr);
    // Random content keeps the comparison from passing on identity values that a fresh pose would
    // hold anyway.
    Randomize(pose, random);

    TestBlob copy;
    // Only bytes are moved and nothing is patched afterwards, so the records must find their
    // arrays by offsets that stay valid at a new address. An absolute pointer would still lead
    // into the first blob.
    std::memcpy(copy.Data(), blob.Data(), blob.Used());
    const auto offset = reinterpret_cast<unsigned char*>(pose) - blob.Data();
    const auto* moved = reinterpret_cast<const SkeletonPose*>(copy.Data() + offset);
    // The skeleton was the first thing built in the blob, so it is read from the very start of the
    // copy; the pose needs the offset worked out above.
    const auto* movedSkeleton = reinterpret_cast<const Skeleton*>(copy.Data());
    ASSERT_EQ(moved->m_Count, pose->m_Count);
    EXPECT_EQ(std::memcmp(moved->m_X.Get(), pose->m_X.Get(), pose->m_Count * sizeof(xform)), 0);
    EXPECT_GE(reinterpret_cast<const unsigned char*>(moved->m_X.Get()), copy.Data());
    EXPECT_EQ(movedSkeleton->m_Node.Get()[4].parentIndex, 3);
    // No identifiers were given to BuildSkeleton, so node 6 is expected to carry the default 1006.
    EXPECT_EQ(movedSkeleton->m_ID.Get()[6], 1006u);
}

TEST(SkeletonPoses, CopyTakesTheSmallerCountAndScatterFollowsTheIndices)
{
    std::mt19937 random(2);
    TestBlob blob;
    const Skeleton* five = BuildSkeleton(blob, SkeletonShape{{-1, 0, 1, 2, 3}});
    const Skeleton* three = BuildSkeleton(blob, SkeletonShape{{-1, 0, 1}});
    struct Case
    {
        const char* name;
        const Skeleton* from;
        const Skeleton* to;
    };
    // Both directions share three nodes. With 3 into 5, nodes 3 and 4 of the target have no source
    // and must keep their markers; with 5 into 3, the last two source nodes are dropped.
    for (const Case& c : {Case{"5 into 3", five, three}, Case{"3 into 5", three, five}})
    {
        SCOPED_TRACE(c.name);
        SkeletonPose* source = BuildPose(blob, c.from);
        SkeletonPose* target = BuildPose(blob, c.to);
        Randomize(source, random);
        for (uint32_t i = 0; i < target->m_Count; ++i)
            At(target, int32_t(i)) = Marker(9.0f);
        PoseCopy(source, target);
        for (int32_t i = 0; i < int32_t(target->m_Count); ++i)
            EXPECT_TRUE(SameBytes(At(target, i), i < 3 ? At(source, i) : Marker(9.0f))) << i;
    }

    SkeletonPose* source = BuildPose(blob, three);
    SkeletonPose* target = BuildPose(blob, five);
    Randomize(source, random);
    for (int32_t i = 0; i < 5; ++i)
        At(target, i) = Marker(9.0f);
    // indices[i] names the target node for source node i, so source 0 goes to 4, 1 to 0 and 2 to
    // 2. Targets 1 and 3 are not named and keep their markers.
    const int32_t indices[3] = {4, 0, 2};
    PoseScatter(source, target, 3, indices);
    EXPECT_TRUE(SameBytes(At(target, 4), At(source, 0)));
    EXPECT_TRUE(SameBytes(At(target, 0), At(source, 1)));
    EXPECT_TRUE(SameBytes(At(target, 2), At(source, 2)));
    EXPECT_TRUE(SameBytes(At(target, 1), Marker(9.0f)));
    EXPECT_TRUE(SameBytes(At(target, 3), Marker(9.0f)));
}

TEST(SkeletonPoses, IndexMapsMatchNodesByIdentifier)
{
    TestBlob blob;
    const Skeleton* base = BuildSkeleton(blob, SkeletonShape{{-1, 0, 1, 1}, {10, 20, 30, 40}});
    const Skeleton* same = BuildSkeleton(blob, SkeletonShape{{-1, 0, 1, 1}, {10, 20, 30, 40}});
    // Base identifiers 10, 20, 30, 40 sit here at 1, 3, 0, 2, which is the expected map. Inverting
    // it puts base node 0 at slot 1, 1 at slot 3, 2 at slot 0 and 3 at slot 2, giving {2, 0, 3,
    // 1}.
    const Skeleton* reordered = BuildSkeleton(blob, SkeletonShape{{-1, 0, 0, 2}, {30, 10, 40, 20}});
    // Partly disjoint, and 20 carried twice: the first carrier is found.
    const Skeleton* partial = BuildSkeleton(blob, SkeletonShape{{-1, 0, 0, 1, 1}, {99, 20, 10, 20, 77}});
    struct Case
    {
        const char* name;
        const Skeleton* to;
        std::vector<int32_t> map;
        std::vector<int32_t> inverse;
    };
    const Case cases[] = {
        {"identical", same, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"reordered", reordered, {1, 3, 0, 2}, {2, 0, 3, 1}},
        {"partly disjoint", partial, {2, 1, -1, -1}, {-1, 1, 0, -1, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // -7 is neither a node index nor the -1 for "no match", so an entry the function fails to
        // write shows up in the comparison.
        std::vector<int32_t> map(base->m_Count, -7);
        BuildSkeletonIndexMap(map.data(), base, c.to);
        EXPECT_EQ(map, c.map);
        // The inverse has one entry for each node of the target skeleton, so its size follows c.to
        // and not base: five entries for the partly disjoint case.
        std::vector<int32_t> inverse(c.to->m_Count, -7);
        InvertSkeletonIndexMap(inverse.data(), map.data(), base, c.to);
        EXPECT_EQ(inverse, c.inverse);
    }
    // 20 is carried by nodes 1 and 3, and the lower index is returned; an identifier nobody
    // carries gives -1.
    EXPECT_EQ(FindSkeletonNodeById(partial, 20), 1);
    EXPECT_EQ(FindSkeletonNodeById(partial, 77), 4);
    EXPECT_EQ(FindSkeletonNodeById(partial, 5), -1);

    // Two nodes mapped onto one: the higher index wins.
    const int32_t map[4] = {2, 0, 2, -1};
    // Base nodes 0 and 2 both map to slot 2, which ends up holding 2. Slot 0 gets node 1, slot 1
    // is reached by none and becomes -1, and node 3's own -1 writes nowhere.
    std::vector<int32_t> inverse(3, -7);
    InvertSkeletonIndexMap(inverse.data(), map, base, BuildSkeleton(blob, SkeletonShape{{-1, 0, 0}}));
    EXPECT_EQ(inverse, (std::vector<int32_t>{1, -1, 2}));
}

TEST(SkeletonTransforms, LocalToGlobalAndBackOnARandomTree)
{
    std::mt19937 random(21);
    // Ten nodes, each under a random earlier one.
    std::vector<int32_t> parents = {-1};
    // Drawing the parent from 0..i-1 keeps parents ahead of children, which the single forward
    // pass relies on.
    for (int32_t i = 1; i < 10; ++i)
        parents.push_back(std::uniform_int_distribution<int32_t>(0, i - 1)(random));
    TestBlob blob;
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{parents});
    SkeletonPose* local = BuildPose(blob, skeleton);
    SkeletonPose* global = BuildPose(blob, skeleton);
    SkeletonPose* back = BuildPose(blob, skeleton);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        Randomize(local, random);
        PoseLocalToGlobal(skeleton, local, global);
        const std::vector<dxform> reference = ReferenceGlobals(skeleton, local);
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_TRUE(Near(At(global, i), reference[i], Ulps(24))) << i;
        // With node equal to stop, a call converts just that node, using its global and its
        // parent's. The ten calls together cover the tree.
        for (int32_t i = 0; i < 10; ++i)
            PoseGlobalToLocalChain(skeleton, global, back, i, i);
        // The tolerance is twice that of the forward check, since the way back adds its own
        // rounding to that already in the globals.
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_TRUE(Near(At(back, i), D(At(local, i)), Ulps(48))) << i;
    }
}

TEST(SkeletonTransforms, ACollapsedParentAxisDecomposesToZeroNotInfinity)
{
    TestBlob blob;
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{{-1, 0}});
    SkeletonPose* global = BuildPose(blob, skeleton);
    SkeletonPose* local = BuildPose(blob, skeleton);
    // The translation difference is (3, 6, 4); divided by the parent scale (0, 2, 1) it gives (0,
    // 3, 4), and the scale 3 likewise gives (0, 1.5, 3). On the collapsed x axis the result must
    // be 0 where a plain division would give infinity.
    At(global, 0).t = float4(1, 1, 1, 0);
    At(global, 0).s = float4(0, 2, 1, 1);
    At(global, 1).t = float4(4, 7, 5, 0);
    At(global, 1).s = float4(3, 3, 3, 1);
    PoseGlobalToLocalChain(skeleton, global, local, 1, 1);
    EXPECT_TRUE(Near(At(local, 1).t, dvec{0, 3, 4, 0}, Ulps(4)));
    EXPECT_TRUE(Near(At(local, 1).s, dvec{0, 1.5, 3, 1}, Ulps(4)));
}

TEST(SkeletonTransforms, TheRootIsCopiedWhateverItsParentFieldHolds)
{
    std::mt19937 random(4);
    TestBlob blob;
    Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{{-1, 0, 1}});
    // A root that claims node 2 as its parent would be composed with a global not yet computed if
    // the field were followed. The walk must go by index 0 instead and copy the root bit for bit.
    skeleton->m_Node.Get()[0].parentIndex = 2;
    SkeletonPose* local = BuildPose(blob, skeleton);
    SkeletonPose* global = BuildPose(blob, skeleton);
    Randomize(local, random);
    PoseLocalToGlobal(skeleton, local, global);
    EXPECT_TRUE(SameBytes(At(global, 0), At(local, 0)));
    EXPECT_TRUE(Near(At(global, 2), Compose(Compose(D(At(local, 0)), D(At(local, 1))), D(At(local, 2))), Ulps(64)));
}

TEST(SkeletonTransforms, ChainsRecomputeTheNodeAndItsAncestorsUpToTheStop)
{
    std::mt19937 random(6);
    TestBlob blob;
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{kTree});
    SkeletonPose* local = BuildPose(blob, skeleton);
    SkeletonPose* global = BuildPose(blob, skeleton);
    Randomize(local, random);
    struct Case
    {
        const char* name;
        int32_t node, stop;
        // Listed in ascending order, which puts parents before children; the loop building the
        // expected values depends on that.
        std::vector<int32_t> written;
    };
    // The chain of 6 is 6, 4, 3, 1, 0.
    const Case cases[] = {
        {"node = stop", 6, 6, {6}},
        {"stop an ancestor", 6, 3, {3, 4, 6}},
        {"stop the root", 6, 0, {0, 1, 3, 4, 6}},
        {"stop on another branch", 6, 5, {0, 1, 3, 4, 6}},
        {"stop -1", 4, -1, {0, 1, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Globals as markers: the stop node's parent keeps its marker and is
        // what the chain builds on.
        for (int32_t i = 0; i < 7; ++i)
        {
            // The value differs from node to node, so composing on the wrong parent gives a
            // visibly wrong result. The quaternion is replaced by a unit one because these
            // transforms are really composed with.
            At(global, i) = Marker(0.5f + i);
            At(global, i).q = normalize(float4(0.1f * i, 0.2f, -0.3f, 1.0f));
        }
        // Starting from the markers means that nodes outside the chain are expected to come
        // through unchanged.
        std::vector<dxform> expected(7);
        for (int32_t i = 0; i < 7; ++i)
            expected[i] = D(At(global, i));
        // For node 6 and stop 3, node 3 is composed on node 1's marker, then 4 on the new 3 and 6
        // on the new 4. A stop that is not on the chain, such as 5, is never met, so the walk runs
        // up to the root.
        for (int32_t i : c.written)
        {
            const int32_t parent = skeleton->m_Node.Get()[i].parentIndex;
            expected[i] = parent == -1 ? D(At(local, i)) : Compose(expected[parent], D(At(local, i)));
        }
        PoseLocalToGlobalChain(skeleton, local, global, c.node, c.stop);
        for (int32_t i = 0; i < 7; ++i)
            EXPECT_TRUE(Near(At(global, i), expected[i], Ulps(24))) << i;

        // Back the other way: only the chain's locals are written.
        SkeletonPose* back = BuildPose(blob, skeleton);
        for (int32_t i = 0; i < 7; ++i)
            At(back, i) = Marker(-2.0f);
        // The same globals are read back, including the untouched marker above the stop node, so
        // its effect cancels out and the original locals return.
        PoseGlobalToLocalChain(skeleton, global, back, c.node, c.stop);
        for (int32_t i = 0; i < 7; ++i)
        {
            const bool written = std::find(c.written.begin(), c.written.end(), i) != c.written.end();
            if (written)
                EXPECT_TRUE(Near(At(back, i), D(At(local, i)), Ulps(48))) << i;
            else
                EXPECT_TRUE(SameBytes(At(back, i), Marker(-2.0f))) << i;
        }
    }
}

TEST(SkeletonTransforms, RotationChainsTouchOnlyRotationsAndNormaliseThem)
{
    std::mt19937 random(10);
    TestBlob blob;
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{kTree});
    SkeletonPose* local = BuildPose(blob, skeleton);
    SkeletonPose* global = BuildPose(blob, skeleton);
    Randomize(local, random);
    // Rotations of length 2: the full chain keeps the product's length 32 at
    // node 6, the rotation chain normalises each step.
    for (int32_t i = 0; i < 7; ++i)
        At(local, i).q = At(local, i).q * 2.0f;
    for (int32_t i = 0; i < 7; ++i)
        At(global, i) = Marker(3.0f);
    PoseLocalToGlobalRotationChain(skeleton, local, global, 6, -1);
    // The root's rotation is copied with its length of 2, which is why it is checked with zero
    // tolerance below. Each later step normalises the parent first and then the product, so from
    // node 1 down the lengths are 1.
    dvec q = D(At(local, 0).q);
    for (int32_t i : {1, 3, 4, 6})
        q = Normalized(Mul(Normalized(q), D(At(local, i).q)));
    EXPECT_TRUE(Near(At(global, 6).q, q, Ulps(16)));
    EXPECT_TRUE(Near(At(global, 0).q, D(At(local, 0).q), 0.0));
    for (int32_t i : {0, 1, 3, 4, 6})
    {
        EXPECT_EQ(At(global, i).t, Marker(3.0f).t);
        EXPECT_EQ(At(global, i).s, Marker(3.0f).s);
    }
    EXPECT_TRUE(SameBytes(At(global, 5), Marker(3.0f)));

    SkeletonPose* back = BuildPose(blob, skeleton);
    for (int32_t i = 0; i < 7; ++i)
        At(back, i) = Marker(-1.0f);
    // Stopping at 3 still reads node 1's global rotation but writes only 3, 4 and 6. The locals
    // come back at unit length, not at the length 2 they began with.
    PoseGlobalToLocalRotationChain(skeleton, global, back, 6, 3);
    for (int32_t i : {3, 4, 6})
    {
        EXPECT_TRUE(SameRotation(At(back, i).q, Normalized(D(At(local, i).q)), Ulps(64))) << i;
        EXPECT_EQ(At(back, i).t, Marker(-1.0f).t);
        EXPECT_EQ(At(back, i).s, Marker(-1.0f).s);
    }
    EXPECT_TRUE(SameBytes(At(back, 1), Marker(-1.0f)));

    // The full chain does not normalise: lengths multiply, and the five nodes 0, 1, 3, 4 and 6
    // give 2 * 2 * 2 * 2 * 2 = 32. The tolerance is scaled by 32 to stay relative.
    PoseLocalToGlobalChain(skeleton, local, global, 6, -1);
    EXPECT_NEAR(std::sqrt(Dot4(D(At(global, 6).q), D(At(global, 6).q))), 32.0, 32.0 * Ulps(16));
}

TEST(SkeletonTransforms, ADeepChainNeedsNoStackOfItsOwn)
{
    // One unbranched line of nodes, so a recursive walk would need 50000 nested calls, while an
    // iterative one is indifferent to the depth.
    constexpr int32_t kDepth = 50000;
    std::vector<int32_t> parents(kDepth);
    for (int32_t i = 0; i < kDepth; ++i)
        parents[i] = i - 1;
    // The budget of 200 bytes a node has to cover the skeleton's own arrays and three whole poses;
    // a further pose in this test would need a larger figure.
    TestBlob blob(size_t(kDepth) * 200 + 4096);
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{parents});
    SkeletonPose* local = BuildPose(blob, skeleton);
    SkeletonPose* whole = BuildPose(blob, skeleton);
    SkeletonPose* chain = BuildPose(blob, skeleton);
    ASSERT_NE(chain, nullptr);
    for (int32_t i = 0; i < kDepth; ++i)
    {
        // Small steps and slight turns keep the accumulated values finite and modest over the
        // whole depth.
        At(local, i).t = float4(0.001f * float(i % 7), 0.01f, 0, 0);
        At(local, i).q = normalize(float4(0.001f, 0, 0.0005f * float(i % 3), 1));
    }
    PoseLocalToGlobal(skeleton, local, whole);
    PoseLocalToGlobalChain(skeleton, local, chain, kDepth - 1, -1);
    // Bitwise equality holds only if the chain performs the same float operations from the root
    // down as the whole-tree walk. Reordering the products in one of them would break this even if
    // the results stayed close.
    EXPECT_EQ(std::memcmp(whole->m_X.Get(), chain->m_X.Get(), sizeof(xform) * kDepth), 0);
    // With the stop at 17, node 16 is only read, so it still has the bytes from the full chain.
    PoseLocalToGlobalRotationChain(skeleton, local, chain, kDepth - 1, 17);
    EXPECT_TRUE(SameBytes(At(chain, 16), At(whole, 16)));
}

TEST(SkeletonTransforms, MatricesAgreeWithTransformsForUniformPositiveScales)
{
    std::mt19937 random(12);
    TestBlob blob;
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{kTree});
    SkeletonPose* local = BuildPose(blob, skeleton);
    SkeletonPose* global = BuildPose(blob, skeleton);
    SkeletonMatrixPose* localMatrices = CreateSkeletonMatrixPose(skeleton, blob.Allocator());
    SkeletonMatrixPose* globalMatrices = CreateSkeletonMatrixPose(skeleton, blob.Allocator());
    SkeletonMatrixPose* expected = CreateSkeletonMatrixPose(skeleton, blob.Allocator());
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    Randomize(local, random);
    for (int32_t i = 0; i < 7; ++i)
    {
        // The three axes share one scale because a rotated non-uniform scale composes to a shear,
        // which a matrix can hold but a translation, rotation and scale cannot; the two routes
        // would then disagree.
        const float s = scale(random);
        At(local, i).s = float4(s, s, s, 1);
    }
    PoseToMatrixPose(local, localMatrices);
    for (int32_t i = 0; i < 7; ++i)
    {
        // The axes are R(q)'s columns times the scale; t goes over whole.
        const xform& x = At(local, i);
        const float4x4& m = localMatrices->m_X.Get()[i];
        EXPECT_TRUE(Near(m.x, Rotate(D(x.q), dvec{x.s.x, 0, 0, 0}), Ulps(8)));
        EXPECT_TRUE(Near(m.y, Rotate(D(x.q), dvec{0, x.s.y, 0, 0}), Ulps(8)));
        EXPECT_TRUE(Near(m.z, Rotate(D(x.q), dvec{0, 0, x.s.z, 0}), Ulps(8)));
        EXPECT_EQ(m.t, x.t);
    }
    // Two routes to the same matrices: convert first and multiply matrices, or compose transforms
    // and convert last.
    MatrixPoseLocalToGlobal(skeleton, localMatrices, globalMatrices);
    PoseLocalToGlobal(skeleton, local, global);
    PoseToMatrixPose(global, expected);
    for (int32_t i = 0; i < 7; ++i)
    {
        const float4x4& a = globalMatrices->m_X.Get()[i];
        const float4x4& b = expected->m_X.Get()[i];
        EXPECT_TRUE(Near(a.x, D(b.x), Ulps(24))) << i;
        EXPECT_TRUE(Near(a.y, D(b.y), Ulps(24))) << i;
        EXPECT_TRUE(Near(a.z, D(b.z), Ulps(24))) << i;
        EXPECT_TRUE(Near(a.t, D(b.t), Ulps(24))) << i;
    }

    // Counts differ: the smaller one is converted.
    const Skeleton* two = BuildSkeleton(blob, SkeletonShape{{-1, 0}});
    // The pose has seven nodes and this target two, so conversion must stop after node 1, the last
    // one with room.
    SkeletonMatrixPose* small = CreateSkeletonMatrixPose(two, blob.Allocator());
    PoseToMatrixPose(local, small);
    EXPECT_EQ(small->m_X.Get()[1].t, At(local, 1).t);
}

TEST(SkeletonTransforms, MirroredGlobalRotationFlipsBySignsOfEachAncestorScale)
{
    std::mt19937 random(14);
    TestBlob blob;
    // 0 root, 1 its child, 2 the node whose rotation is carried up.
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{{-1, 0, 1}});
    SkeletonPose* local = BuildPose(blob, skeleton);
    Randomize(local, random);
    // Both zeros are included because the sign bit decides: -0.0 mirrors and 0.0 does not, which a
    // test for "less than zero" would miss. The three loops make 4 * 4 * 4 = 64 combinations.
    const float values[] = {2.0f, -2.0f, 0.0f, -0.0f};
    for (float sx : values)
        for (float sy : values)
            for (float sz : values)
            {
                SCOPED_TRACE(::testing::Message() << sx << ", " << sy << ", " << sz);
                At(local, 1).s = float4(sx, sy, sz, 1);
                // The root mirrors too: its x scale is negative.
                At(local, 0).s = float4(-1, 1, 1, 1);
                // Each imaginary component takes the signs of the other two axes. For (-1, -1, 1)
                // x and y flip and z stays; with all three negative the signs cancel in pairs and
                // nothing flips.
                auto flip = [](dvec r, const float4& s)
                {
                    const double px = std::signbit(s.x) ? -1 : 1;
                    const double py = std::signbit(s.y) ? -1 : 1;
                    const double pz = std::signbit(s.z) ? -1 : 1;
                    return dvec{r.x * py * pz, r.y * px * pz, r.z * px * py, r.w};
                };
                // The walk goes from the node up to the root. At each ancestor the flip by its
                // scale comes before the product with its rotation; node 2's own scale takes no
                // part.
                dvec r = D(At(local, 2).q);
                r = Mul(D(At(local, 1).q), flip(r, At(local, 1).s));
                r = Mul(D(At(local, 0).q), flip(r, At(local, 0).s));
                EXPECT_TRUE(Near(MirroredGlobalRotation(skeleton, local, 2), r, Ulps(8)));
            }

    // (-1, 1, 1): y and z flip, x and w stay.
    At(local, 0).s = float4(1, 1, 1, 1);
    At(local, 0).q = float4(0, 0, 0, 1);
    At(local, 1).q = float4(0, 0, 0, 1);
    At(local, 1).s = float4(-1, 1, 1, 1);
    // With identity rotations above, only the flip is left and the comparison can be exact. This
    // quaternion is not of unit length, so the equality also shows that the result is not
    // normalised.
    At(local, 2).q = float4(0.1f, 0.2f, 0.3f, 0.9f);
    EXPECT_EQ(MirroredGlobalRotation(skeleton, local, 2), float4(0.1f, -0.2f, -0.3f, 0.9f));
}

TEST(SkeletonTransforms, NodeGlobalRotationIsThePlainProductFromTheRoot)
{
    std::mt19937 random(15);
    TestBlob blob;
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{kTree});
    SkeletonPose* local = BuildPose(blob, skeleton);
    Randomize(local, random);
    dvec q = D(At(local, 0).q);
    for (int32_t i : {1, 3, 4, 6})
        q = Mul(q, D(At(local, i).q));
    EXPECT_TRUE(Near(NodeGlobalRotation(skeleton, local, 6), q, Ulps(16)));
    // Positive scales mirror nothing.
    EXPECT_TRUE(Near(MirroredGlobalRotation(skeleton, local, 6), q, Ulps(16)));
    // A mirrored ancestor on the chain must leave the plain product as it was, because
    // NodeGlobalRotation does not look at scales.
    At(local, 3).s = float4(-1, 1, 1, 1);
    EXPECT_TRUE(Near(NodeGlobalRotation(skeleton, local, 6), q, Ulps(16)));
    // The root has nothing to be multiplied with, so its rotation must come back exactly.
    EXPECT_EQ(NodeGlobalRotation(skeleton, local, 0), At(local, 0).q);
}

TEST(SkeletonTransforms, NonFiniteTransformsPassThrough)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TestBlob blob;
    const Skeleton* skeleton = BuildSkeleton(blob, SkeletonShape{kTree});
    SkeletonPose* local = BuildPose(blob, skeleton);
    SkeletonPose* global = BuildPose(blob, skeleton);
    // Nodes 1 and 3 lie on the chain of 6, while node 5 is on the other branch with a zero, a NaN
    // and an infinite scale, so both the chain calls to 6 and those to 5 meet bad values.
    At(local, 1).t = float4(nan, 0, 0, 0);
    At(local, 3).q = float4(inf, 0, 0, 1);
    At(local, 5).s = float4(0, nan, -inf, 1);
    PoseLocalToGlobal(skeleton, local, global);
    PoseLocalToGlobalRotationChain(skeleton, local, global, 6, -1);
    PoseGlobalToLocalChain(skeleton, global, local, 6, -1);
    PoseGlobalToLocalRotationChain(skeleton, global, local, 5, -1);
    // The result is not examined; the call only has to return.
    MirroredGlobalRotation(skeleton, local, 5);
    // The NaN enters at node 1 and travels down through 3 and 4 to 6. The rotation chain run
    // afterwards leaves translations alone, so it is still there to be seen.
    EXPECT_TRUE(std::isnan(At(global, 6).t.x));
}
} // namespace
