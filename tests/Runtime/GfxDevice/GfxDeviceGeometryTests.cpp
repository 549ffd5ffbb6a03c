/*
 * Checks the geometry side of a graphics device: the dynamic vertex buffer object, the two kinds
 * of fill job, dynamic batching, shared reference-counted blocks, the buffer list and the batched
 * vertex transform. Most tests call the fixture's recording device and then compare what it logged
 * (named calls with their arguments, draws, counters) and the bytes left in its buffers. The job
 * tests follow one order: schedule, then end or finish, and only then read the bytes, because the
 * end or finish call is what waits for the workers. File-scope callbacks fill memory with patterns
 * derived from the item index, so a wrong offset or size shows up as a wrong value.
 */
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/GfxDevice/GfxGeometryTestSupport.h"
#include "tests/TestSupport/SpinUntil.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using gfxrecord::Call;

// Mask with only bit 0 set, standing for channel 0, which PositionMesh describes as three floats.
constexpr uint32_t kPosition = 0x01;

// --- The dynamic VBO ---------------------------------------------------------------------

TEST_F(GfxGeometryTest, ConcurrentFirstCallsMakeOneDynamicVBO)
{
    // The threads count themselves in through `ready` and then spin on `go`, so that their first
    // calls overlap as closely as possible. Without this gate the first thread could finish
    // creating the object before the last one had started.
    constexpr int kThreads = 8;
    std::atomic<bool> go{false};
    std::atomic<int> ready{0};
    DynamicVBO* seen[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                ready.fetch_add(1);
                while (!go.load())
                    std::this_thread::yield();
                // Each thread writes only its own slot, so the array needs no lock; the joins
                // below make the writes visible to the main thread.
                seen[i] = device.GetDynamicVBO();
            });
    ASSERT_TRUE(SpinUntil([&] { return ready.load() == kThreads; }));
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(seen[0], nullptr);
    for (DynamicVBO* vbo : seen)
        EXPECT_EQ(vbo, seen[0]);
    EXPECT_EQ(device.CountOf("CreateDynamicVBO"), 1u);

    // Released, the next call makes a new one.
    device.ReleaseDynamicVBO();
    EXPECT_NE(device.GetDynamicVBO(), nullptr);
    EXPECT_EQ(device.CountOf("CreateDynamicVBO"), 2u);
}

// --- Geometry jobs -------------------------------------------------------------------------

void FillGeometry(GeometryJobData* data)
{
    // The pointer decides whether to write, not the size: a job that got no memory still carries
    // its requested size, as the small-buffer test below shows with a null pointer and size 64.
    if (data->vertexData != nullptr)
        std::memset(data->vertexData, 0xAB, data->vertexSize);
    if (data->indexData != nullptr)
        std::memset(data->indexData, 0xCD, data->indexSize);
}

TEST_F(GfxGeometryTest, GeometryJobsFillBuffersOnWorkersAndEndAfterTheirFences)
{
    HandleAllocator& handles = device.GetGeometryJobHandles();
    // Far into the table, so that it grows past its first reservation.
    std::vector<GeometryJobHandle> taken;
    for (int i = 0; i < 200; ++i)
        taken.push_back(handles.Allocate());
    // One handle from the start of the table and one from beyond index 128, so both must stay
    // usable after the table has grown.
    const GeometryJobHandle first = taken[3];
    const GeometryJobHandle last = taken.back();
    ASSERT_GT(last & HandleAllocator::kIndexMask, 128u);

    GfxBuffer* vertices = MakeBuffer(256);
    GfxBuffer* indices = MakeBuffer(64);
    GfxBuffer* other = MakeBuffer(64);
    GeometryJobData outputs[2];
    GeometryJobInstruction items[2];
    // The first job covers vertex bytes 16 to 143 and index bytes 0 to 31. The second sets no
    // index fields, and its index pointer is expected to come back null.
    items[0].handle = first;
    items[0].data = &outputs[0];
    items[0].vertexBuffer = vertices;
    items[0].vertexOffset = 16;
    items[0].vertexSize = 128;
    items[0].indexBuffer = indices;
    items[0].indexOffset = 0;
    items[0].indexSize = 32;
    items[1].handle = last;
    items[1].data = &outputs[1];
    items[1].vertexBuffer = other;
    items[1].vertexOffset = 0;
    items[1].vertexSize = 48;
    // Emptying the log makes the later EndBufferWrite counts, 2 and then 3, belong to these two
    // jobs alone.
    device.calls.clear();
    device.ScheduleGeometryJobs(&FillGeometry, items, 2);
    // These are read before anything has waited for the jobs, so the output records must be filled
    // in by the scheduling call itself and not by a worker.
    EXPECT_EQ(outputs[0].vertexSize, 128u);
    EXPECT_EQ(outputs[0].indexSize, 32u);
    EXPECT_NE(outputs[1].vertexData, nullptr);
    EXPECT_EQ(outputs[1].indexData, nullptr);

    device.EndGeometryJob(first);
    // Ended after the job: the bytes are all there when the write ends.
    EXPECT_EQ(device.CallsNamed({"EndBufferWrite"}), (std::vector<std::string>{Call("EndBufferWrite", vertices, 128ul),
                                                                               Call("EndBufferWrite", indices, 32ul)}));
    // The write starts at 16 and ends before 16 + 128 = 144, so bytes 15 and 144 are the untouched
    // neighbours on either side.
    const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(vertices);
    EXPECT_EQ(bytes[15], 0);
    EXPECT_EQ(bytes[16], 0xAB);
    EXPECT_EQ(bytes[143], 0xAB);
    EXPECT_EQ(bytes[144], 0);
    EXPECT_EQ(RecordingGfxDevice::BufferBytes(indices)[31], 0xCD);
    EXPECT_FALSE(handles.IsValid(first));

    // A handle already ended does nothing.
    device.EndGeometryJob(first);
    EXPECT_EQ(device.CountOf("EndBufferWrite"), 2u);

    // The rest end together and every handle goes.
    device.EndAllGeometryJobs();
    EXPECT_EQ(device.CallsNamed({"EndBufferWrite"}).back(), Call("EndBufferWrite", other, 48ul));
    EXPECT_EQ(RecordingGfxDevice::BufferBytes(other)[47], 0xAB);
    EXPECT_FALSE(handles.IsValid(last));
    // This handle was allocated but never given a job. It is dropped with the others and adds no
    // buffer write, which is why the count below is 3.
    EXPECT_FALSE(handles.IsValid(taken[0]));
    device.EndAllGeometryJobs();
    EXPECT_EQ(device.CountOf("EndBufferWrite"), 3u);
}

TEST_F(GfxGeometryTest, AGeometryJobWhoseBufferGivesNoMemoryEndsNothing)
{
    // The request needs 8 + 64 = 72 bytes of a 16-byte buffer, so no memory can be handed out for
    // it.
    GfxBuffer* small = MakeBuffer(16);
    GeometryJobData output;
    GeometryJobInstruction item;
    item.handle = device.GetGeometryJobHandles().Allocate();
    item.data = &output;
    item.vertexBuffer = small;
    item.vertexOffset = 8;
    item.vertexSize = 64;
    device.ScheduleGeometryJobs(&FillGeometry, &item, 1);
    EXPECT_EQ(output.vertexData, nullptr);
    EXPECT_EQ(output.vertexSize, 64u);
    // No write was begun for this job, so ending it must not log an end: begins and ends have to
    // stay paired.
    device.EndGeometryJob(item.handle);
    EXPECT_EQ(device.CountOf("EndBufferWrite"), 0u);
}

// --- Dynamic-geometry jobs -------------------------------------------------------------------

void FillDynamic(void* userData, uint32_t index)
{
    // The user data is the item array itself, and the job index selects the item to fill.
    DynamicGeometryJobItem& item = static_cast<DynamicGeometryJobItem*>(userData)[index];
    // Item 0 fills its vertices with byte 1 and item 1 with byte 2, which lets a test tell whose
    // bytes lie where.
    if (item.vertexData != nullptr)
        std::memset(item.vertexData, int(index + 1), size_t(item.vertexCount) * item.vertexStride);
    // Item 0 writes 100, 101, 102 and item 1 writes 200, 201 and so on. The null check sits in the
    // loop condition because an item may have an index count and yet no index memory.
    for (uint32_t i = 0; i < item.indexCount && item.indexData != nullptr; ++i)
        static_cast<uint16_t*>(item.indexData)[i] = uint16_t(100 * (index + 1) + i);
}

// CombineDynamic ignores its argument, so the count has to live at file scope. It is atomic
// because the callback may run on a worker, and a test resets it before use.
std::atomic<int> s_Combined{0};
void CombineDynamic(void*)
{
    s_Combined.fetch_add(1);
}

// Keeps the fence passed to EndDynamic, so that a test can look at it once scheduling has
// returned.
JobWaitHandle s_EndFence;
void EndDynamic(const JobWaitHandle& fence)
{
    s_EndFence = fence;
}

TEST_F(GfxGeometryTest, DynamicGeometryItemsShareOneChunkAtTheirStrides)
{
    // Item 0 needs 3 x 12 = 36 vertex bytes and item 1 needs 2 x 16 = 32. The different strides
    // are what force the second item's start to be aligned.
    DynamicGeometryJobItem items[2];
    items[0].vertexCount = 3;
    items[0].vertexStride = 12;
    items[0].indexCount = 3;
    items[1].vertexCount = 2;
    items[1].vertexStride = 16;
    items[1].indexCount = 6;
    DynamicVBOChunkHandle chunk;
    s_Combined = 0;
    s_EndFence = JobWaitHandle();
    device.ScheduleDynamicGeometryJobs(&FillDynamic, &CombineDynamic, &EndDynamic, items, 2, kPrimitiveTriangles,
                                       &chunk);
    ASSERT_NE(chunk.vertexPtr, nullptr);
    // The end callback has already been called with a real fence when scheduling returns; it does
    // not wait for the jobs to be finished by the next schedule.
    EXPECT_FALSE(s_EndFence.IsEmpty());
    // Common stride 48; the second item starts at 36 rounded up to 16.
    EXPECT_EQ(items[0].vertexData, chunk.vertexPtr);
    EXPECT_EQ(static_cast<uint8_t*>(items[1].vertexData) - static_cast<uint8_t*>(chunk.vertexPtr), 48);
    EXPECT_EQ(items[0].indexData, chunk.indexPtr);
    // The difference is in 16-bit elements: indices are packed with no rounding, so item 1 starts
    // right after the 3 indices of item 0.
    EXPECT_EQ(static_cast<uint16_t*>(items[1].indexData) - static_cast<uint16_t*>(chunk.indexPtr), 3);
    GfxBuffer* vertexBuffer = VBO().GetVertexBuffers()[0];
    GfxBuffer* indexBuffer = VBO().GetIndexBuffers()[0];
    // Vertices end at 48 + 32 = 80, which takes two common strides of 48, hence 96 bytes. The 3 +
    // 6 = 9 indices of 2 bytes give 18.
    EXPECT_EQ(device.CallsNamed({"BeginBufferWrite"}),
              (std::vector<std::string>{Call("BeginBufferWrite", vertexBuffer, 0ul, 96ul),
                                        Call("BeginBufferWrite", indexBuffer, 0ul, 18ul)}));
    EXPECT_EQ(device.CountOf("EndBufferWrite"), 0u);

    // The next schedule first waits for these jobs and commits their chunk.
    DynamicGeometryJobItem next[1];
    next[0].vertexCount = 1;
    next[0].vertexStride = 16;
    DynamicVBOChunkHandle nextChunk;
    device.ScheduleDynamicGeometryJobs(&FillDynamic, nullptr, nullptr, next, 1, kPrimitiveTriangles, &nextChunk);
    // Entries 0 and 1 are the begins checked above. Entries 2 and 3 must be the ends of the first
    // chunk, which shows that it is committed before any write for the second schedule begins.
    // More entries may follow, so the size is only a lower bound.
    const std::vector<std::string> writes = device.CallsNamed({"BeginBufferWrite", "EndBufferWrite"});
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[2], Call("EndBufferWrite", vertexBuffer, 96ul));
    EXPECT_EQ(writes[3], Call("EndBufferWrite", indexBuffer, 18ul));
    EXPECT_EQ(s_Combined.load(), 1);
    const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(vertexBuffer);
    // Item 0 ends at byte 35, bytes 36 to 47 are the alignment gap that no job writes, and item 1
    // fills 48 to 79.
    EXPECT_EQ(bytes[35], 1);
    EXPECT_EQ(bytes[36], 0);
    EXPECT_EQ(bytes[48], 2);
    EXPECT_EQ(bytes[79], 2);
    EXPECT_EQ(IndicesOf(indexBuffer, 0, 9), (std::vector<uint16_t>{100, 101, 102, 200, 201, 202, 203, 204, 205}));
    // Finishes the second schedule while the local array passed to it is still in scope.
    device.FinishPendingDynamicGeometry();
}

// The frame moves on between scheduling and finishing, so the chunk belongs to an earlier frame by
// the time it would be committed. Finishing must then drop it without ending a buffer write.
TEST_F(GfxGeometryTest, AStaleDynamicGeometryChunkIsNotReleased)
{
    DynamicGeometryJobItem item;
    item.vertexCount = 4;
    item.vertexStride = 16;
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicGeometryJobs(&FillDynamic, nullptr, nullptr, &item, 1, kPrimitiveTriangles, &chunk);
    device.EndDynamicVBOFrame(AdvanceDynamicVBOMainThreadFrame());
    device.FinishPendingDynamicGeometry();
    EXPECT_EQ(device.CountOf("EndBufferWrite"), 0u);
    // Nothing is left pending either.
    device.FinishPendingDynamicGeometry();
    EXPECT_EQ(device.CountOf("EndBufferWrite"), 0u);
}

TEST_F(GfxGeometryTest, DynamicGeometryWithoutAChunkRunsWithNullPointers)
{
    device.buffersCreate = false;
    DynamicGeometryJobItem item;
    item.vertexCount = 4;
    item.vertexStride = 16;
    item.indexCount = 6;
    // A non-null pointer is planted on purpose. If scheduling did not clear it, FillDynamic would
    // write 4 x 16 = 64 bytes over the item.
    item.vertexData = &item;
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicGeometryJobs(&FillDynamic, nullptr, nullptr, &item, 1, kPrimitiveTriangles, &chunk);
    EXPECT_EQ(item.vertexData, nullptr);
    EXPECT_EQ(item.indexData, nullptr);
    // Finishing must also work when the jobs ran without a chunk to commit.
    device.FinishPendingDynamicGeometry();
    device.buffersCreate = true;
}

// A device whose dynamic-geometry chunks are released by a job after the fill jobs.
class JobReleasingDevice : public RecordingGfxDevice
{
public:
    // Selects the path in which a job commits the chunk, while the other tests here use the
    // recording device's own answer.
    bool UsesJobsForDynamicGeometry() const override { return true; }
};

TEST_F(GfxGeometryTest, WithReleaseJobsTheChunkIsCommittedOnAWorker)
{
    JobReleasingDevice releasing;
    ScopedGfxDevice current(&releasing);
    // The frame number is advanced by a free function, outside the device, so this second device
    // is brought to the current frame before it schedules. A chunk from another frame would not be
    // committed.
    releasing.EndDynamicVBOFrame(AdvanceDynamicVBOMainThreadFrame());
    DynamicGeometryJobItem items[2];
    for (DynamicGeometryJobItem& item : items)
    {
        item.vertexCount = 2;
        item.vertexStride = 16;
        item.indexCount = 3;
    }
    DynamicVBOChunkHandle chunk;
    releasing.ScheduleDynamicGeometryJobs(&FillDynamic, nullptr, nullptr, items, 2, kPrimitiveTriangles, &chunk);
    // Finishing waits for the release job, which committed what the fill jobs wrote.
    releasing.FinishPendingDynamicGeometry();
    GenericDynamicVBO& vbo = *static_cast<GenericDynamicVBO*>(releasing.GetDynamicVBO());
    // Two items of 2 x 16 bytes give 64 vertex bytes, and 2 x 3 indices of 2 bytes give 12.
    EXPECT_EQ(releasing.CallsNamed({"EndBufferWrite"}),
              (std::vector<std::string>{Call("EndBufferWrite", vbo.GetVertexBuffers()[0], 64ul),
                                        Call("EndBufferWrite", vbo.GetIndexBuffers()[0], 12ul)}));
    EXPECT_EQ(IndicesOf(vbo.GetIndexBuffers()[0], 0, 6), (std::vector<uint16_t>{100, 101, 102, 200, 201, 202}));
    // Nothing is pending any more.
    releasing.FinishPendingDynamicGeometry();
    EXPECT_EQ(releasing.CountOf("EndBufferWrite"), 2u);
    // Releases the object while this local device still exists and is still the current one.
    releasing.ReleaseDynamicVBO();
}

TEST_F(GfxGeometryTest, AGeometryJobWithoutItsOutputRecordIsRefused)
{
    LogCapture capture;
    // `data` is left unset. The job has to be refused before its buffer is opened, since a begun
    // write would have no record through which to report its memory.
    GeometryJobInstruction item;
    item.handle = device.GetGeometryJobHandles().Allocate();
    item.vertexBuffer = MakeBuffer(16);
    item.vertexSize = 16;
    device.ScheduleGeometryJobs(&FillGeometry, &item, 1);
    EXPECT_EQ(device.CountOf("BeginBufferWrite"), 0u);
    EXPECT_TRUE(Logged(capture, "a job without its output record is refused"));
    // The refused job's handle is still allocated, so it is given back here.
    device.EndAllGeometryJobs();
}

// --- Dynamic batching ---------------------------------------------------------------------------

// A mesh of positions only.
struct PositionMesh
{
    std::vector<float> positions;
    VertexBufferData data;

    explicit PositionMesh(uint32_t vertexCount)
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            // Vertex v is (v, 2v, 0), so vertex 0 is the origin and, once moved, shows the
            // translation alone.
            positions.push_back(float(v));
            positions.push_back(float(v) * 2.0f);
            positions.push_back(0.0f);
        }
        data.channels[0] = ChannelInfo{0, 0, 0, 3};
        data.streams[0].channelMask = kPosition;
        data.streams[0].stride = 12;
        // Taken after the loop because push_back may move the storage. The pointer refers to this
        // object's own vector, so the mesh must outlive the batch call that reads it.
        data.data = reinterpret_cast<const uint8_t*>(positions.data());
        data.vertexCount = vertexCount;
    }
};

// One batch: the index lists of its meshes, the indices expected once they are merged and rebased,
// and the primitive count expected in the statistics.
struct BatchCase
{
    GfxPrimitiveType topology;
    std::vector<std::vector<uint16_t>> meshes;
    std::vector<uint16_t> expected;
    int32_t primitives;
};

TEST_F(GfxGeometryTest, DynamicBatchesWriteRebasedIndicesAndCountTheirPrimitives)
{
    // In the strip case the join repeats 3 and 4, so the second strip starts at position 6. That
    // is even, which keeps its winding. Its 5 indices are odd in number, so the last one, 8, is
    // repeated too. That makes 4 + 2 + 5 + 1 = 12 indices, or 12 - 2 = 10 triangles. In the
    // triangle case the second mesh is rebased by the 3 vertices before it, so 2, 1, 0 becomes 5,
    // 4, 3.
    const BatchCase cases[] = {
        // Two quads become four triangles.
        {kPrimitiveQuads, {{0, 1, 2, 3, 4, 5, 6, 7}}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, 4},
        // Strips of 4 and 5 join through degenerate triangles, winding kept.
        {kPrimitiveTriangleStrip, {{0, 1, 2, 3}, {0, 1, 2, 3, 4}}, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 8}, 10},
        {kPrimitiveTriangles, {{0, 1, 2}, {2, 1, 0}}, {0, 1, 2, 5, 4, 3}, 2},
        {kPrimitiveLines, {{0, 1}, {0, 1}}, {0, 1, 2, 3}, 2},
    };
    for (const BatchCase& test : cases)
    {
        SCOPED_TRACE(int(test.topology));
        // The cases share one device, so the counters are cleared to hold the current batch only.
        device.ResetFrameStats();
        size_t maxIndices = 0;
        uint32_t maxVertices = 0;
        for (const std::vector<uint16_t>& mesh : test.meshes)
        {
            // Three spare indices per mesh cover the worst strip join: two for the degenerate link
            // and one to make an odd length even.
            maxIndices += mesh.size() + 3;
            maxVertices += uint32_t(mesh.size());
        }
        // Quads are reserved by their source indices, 8 here, although 12 triangle indices are
        // written: the device makes room for the expansion itself.
        if (test.topology == kPrimitiveQuads)
            maxIndices = test.meshes[0].size();
        ASSERT_TRUE(
            device.BeginDynamicBatch(kPosition, kPosition, 12, nullptr, maxVertices, maxIndices, test.topology));
        Matrix4x4f move;
        move.SetIdentity();
        // Column 3 holds the translation, so this moves x by 10.
        move.Get(0, 3) = 10.0f;
        for (const std::vector<uint16_t>& mesh : test.meshes)
        {
            // In these cases a mesh has as many vertices as indices, so one size serves for both.
            PositionMesh vertices(uint32_t(mesh.size()));
            device.DynamicBatchMesh(move, vertices.data, 0, uint32_t(mesh.size()), mesh.data(), uint32_t(mesh.size()),
                                    0, 0);
        }
        // Counted after the meshes are added, so the one new draw must come from ending the batch.
        const size_t drawsBefore = device.draws.size();
        device.EndDynamicBatch(0);
        ASSERT_EQ(device.draws.size(), drawsBefore + 1);
        const RecordingGfxDevice::RecordedDraw& draw = device.draws.back();
        ASSERT_EQ(draw.ranges.size(), 1u);
        EXPECT_EQ(draw.ranges[0].indexCount, test.expected.size());
        EXPECT_EQ(IndicesOf(draw.indexBuffer, draw.ranges[0].firstIndexByte, test.expected.size()), test.expected);
        // The first vertex of the first mesh, moved by the matrix.
        float first[3];
        // Indices are relative to the draw's base vertex, which is why they can start at 0
        // wherever the batch landed in the buffer. The byte position is the base vertex times the
        // stride of 12.
        std::memcpy(first,
                    RecordingGfxDevice::BufferBytes(draw.streams[0].buffer).data() +
                        size_t(draw.ranges[0].baseVertex) * 12,
                    sizeof(first));
        EXPECT_EQ(first[0], 10.0f);
        // Two meshes merged into one draw count as 1 batch but 2 batched draw calls. The primitive
        // count includes the degenerate triangles of a strip join.
        const GfxDrawCounters& counters = device.GetFrameStats().GetDrawCounters();
        EXPECT_EQ(counters.batches, 1);
        EXPECT_EQ(counters.batchedDrawCalls, int32_t(test.meshes.size()));
        EXPECT_EQ(counters.batchedPrimitives, test.primitives);
        EXPECT_EQ(counters.batchedVertices, int32_t(maxVertices));
    }
}

TEST_F(GfxGeometryTest, AnEndedOrRefusedBatchChangesNothing)
{
    // No batch is open here, so this call must do nothing. The same holds after the refused begin
    // below, for both the mesh and the end call.
    device.EndDynamicBatch(0);
    device.buffersCreate = false;
    EXPECT_FALSE(device.BeginDynamicBatch(kPosition, kPosition, 12, nullptr, 4, 6, kPrimitiveTriangles));
    PositionMesh mesh(3);
    const uint16_t indices[] = {0, 1, 2};
    Matrix4x4f identity;
    identity.SetIdentity();
    device.DynamicBatchMesh(identity, mesh.data, 0, 3, indices, 3, 0, 0);
    device.EndDynamicBatch(0);
    device.buffersCreate = true;
    EXPECT_TRUE(device.draws.empty());
    // Held by reference, so the check after AddBatchingStats reads the updated counter and not an
    // old copy.
    const GfxDrawCounters& counters = device.GetFrameStats().GetDrawCounters();
    EXPECT_EQ(counters.batches, 0);
    EXPECT_EQ(counters.batchedVertices, 0);
    device.AddBatchingStats();
    EXPECT_EQ(counters.batchingCalls, 1);
}

TEST_F(GfxGeometryTest, AMeshBeyondTheBatchReservationIsLeftOutOnce)
{
    LogCapture capture;
    // Reserves 4 vertices and 6 indices. The first mesh below asks for 9 indices and the second
    // for 8 vertices. The third asks for vertices 6 to 8 of a mesh whose last vertex is 7. The
    // fourth, with 3 of both, fits.
    ASSERT_TRUE(device.BeginDynamicBatch(kPosition, kPosition, 12, nullptr, 4, 6, kPrimitiveTriangles));
    PositionMesh mesh(8);
    const uint16_t indices[] = {0, 1, 2, 3, 4, 5, 5, 6, 7};
    Matrix4x4f identity;
    identity.SetIdentity();
    // Too many indices, then too many vertices.
    device.DynamicBatchMesh(identity, mesh.data, 0, 3, indices, 9, 0, 0);
    device.DynamicBatchMesh(identity, mesh.data, 0, 8, indices, 3, 0, 0);
    // Vertices past the mesh's own.
    device.DynamicBatchMesh(identity, mesh.data, 6, 3, indices, 3, 0, 0);
    device.DynamicBatchMesh(identity, mesh.data, 0, 3, indices, 3, 0, 0);
    device.EndDynamicBatch(0);
    // Meshes left out use up none of the reservation and are not counted, so only the fourth one
    // appears.
    EXPECT_EQ(device.GetFrameStats().GetDrawCounters().batchedDrawCalls, 1);
    EXPECT_EQ(device.GetFrameStats().GetDrawCounters().batchedVertices, 3);
    // The message must appear once however many meshes were dropped, so the second search starts
    // just past the first hit and has to fail.
    const std::string text = capture.Text();
    const size_t at = text.find("does not fit the batch");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find("does not fit the batch", at + 1), std::string::npos);
}

// --- Shared blocks and the buffer list --------------------------------------------------------

struct TrackedObject : SharedGfxObject
{
    // The address must stay valid until the object is destroyed, because the destructor writes the
    // id of the destroying thread through it.
    explicit TrackedObject(std::thread::id* where) : SharedGfxObject(kMemGfxDevice), destroyedOn(where) {}
    ~TrackedObject() override { *destroyedOn = std::this_thread::get_id(); }
    std::thread::id* destroyedOn;
};

TEST_F(GfxGeometryTest, SharedBlocksAreFreedByTheirLastRelease)
{
    std::thread::id destroyedOn;
    TrackedObject* object = CORVA_NEW(TrackedObject, kMemGfxDevice)(&destroyedOn);
    // The new object already holds one reference, so this makes two: the first release leaves it
    // alive and the second, on the other thread, destroys it there.
    object->AddRef();
    device.ReleaseSharedObject(object);
    // A default-constructed id names no thread, so equality means the destructor has not run yet.
    EXPECT_EQ(destroyedOn, std::thread::id());
    std::thread other([&] { device.ReleaseSharedObject(object); });
    // Read before the join, since a joined thread object reports the default id.
    const std::thread::id otherId = other.get_id();
    other.join();
    EXPECT_EQ(destroyedOn, otherId);

    SharedDataBlock* block = CORVA_NEW(SharedDataBlock, kMemGfxDevice)(kMemGfxDevice);
    block->data.resize(100);
    block->AddRef();
    device.ReleaseSharedBlock(block);
    // The count may still be read because one reference is left; after the next release the block
    // must not be touched.
    EXPECT_EQ(block->GetRefCount(), 1);
    // The last release frees it (the leak check sees it otherwise).
    device.ReleaseSharedBlock(block);
    device.ReleaseSharedBlock(nullptr);
}

TEST_F(GfxGeometryTest, BuffersLinkNewestFirstAndUnlinkCleanly)
{
    GfxBuffer* a = MakeBuffer(16);
    GfxBuffer* b = MakeBuffer(16);
    EXPECT_EQ(device.GetBufferList().begin(), &b->GetListNode());
    EXPECT_EQ(b->GetListNode().GetNext(), &a->GetListNode());
    // Linking again moves it to the front.
    device.LinkBuffer(a);
    EXPECT_EQ(device.GetBufferList().begin(), &a->GetListNode());
    // The size stays 2, so linking an already linked buffer moves its node and does not insert it
    // twice.
    EXPECT_EQ(device.GetBufferList().size(), 2u);
    device.UnlinkBuffer(a);
    EXPECT_FALSE(a->GetListNode().IsInList());
    EXPECT_EQ(device.GetBufferList().begin(), &b->GetListNode());
    // Unlinking a buffer that is in no list must be harmless. The link after it puts the buffer
    // back in the list, as MakeBuffer had left it.
    device.UnlinkBuffer(a);
    device.LinkBuffer(a);
}

TEST_F(GfxGeometryTest, PendingJobFencesAreWaitedForAndEmptied)
{
    std::atomic<int> done{0};
    JobWaitHandle fence;
    // The job increments a local through a raw pointer, so it must be done before the test
    // returns; the wait below sees to that.
    ScheduleJob(
        fence, [](void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }, &done);
    device.AddPendingJobFence(fence);
    device.WaitForPendingJobFences();
    EXPECT_EQ(done.load(), 1);
    // The same wait through the free function for the current device, now with no fence left, must
    // simply return.
    WaitForPendingJobFencesOnCurrentDevice();
}
} // namespace

namespace
{
// --- The batched vertex transform ------------------------------------------------------------------------

// Vertex v: position (v, 2v, 3), normal (1, 0, 0), colour bytes v, uv (v, -v),
// tangent (0, 1, 0, -1), placed by the layout.
struct TransformLayout
{
    const char* name;
    // Stream and offset of position, normal, colour, uv, tangent (stream -1: absent).
    int stream[5];
    // Offsets count from the start of the vertex within its own stream, so a channel alone in
    // stream 1 has offset 0.
    uint32_t offset[5];
    uint32_t strides[2];
    // Bit n asks for channel n: 0x8F is channels 0 to 3 and 7, and 0x0D leaves out channel 1, the
    // normal.
    uint32_t transformChannels;
};

TEST_F(GfxGeometryTest, TheBatchedVertexTransformWritesEveryLayoutPackedInChannelOrder)
{
    const TransformLayout layouts[] = {
        {"interleaved, all channels", {0, 0, 0, 0, 0}, {0, 12, 24, 28, 36}, {52, 0}, 0x8F},
        {"interleaved, no tangent", {0, 0, 0, 0, -1}, {0, 12, 24, 28, 0}, {36, 0}, 0x0F},
        {"normal in its own stream", {0, 1, 0, 0, -1}, {0, 0, 12, 16, 0}, {24, 12}, 0x0F},
        {"colour and uv apart", {0, -1, 1, 0, -1}, {0, 0, 0, 12, 0}, {20, 4}, 0x0D},
        {"tangent without normal", {0, -1, -1, -1, 1}, {0, 0, 0, 0, 0}, {12, 16}, 0x81},
        {"normal not transformed", {0, 0, 0, 0, -1}, {0, 12, 24, 28, 0}, {36, 0}, 0x0D},
    };
    // Index c in these arrays runs over position, normal, colour, uv and tangent; this maps it to
    // the channel number. The tangent is channel 7, hence the 0x80 bit. The sizes add up to 52,
    // the stride of the fully interleaved layout.
    const int channels[5] = {0, 1, 2, 3, 7};
    const uint32_t sizes[5] = {12, 12, 4, 8, 16};
    constexpr uint32_t kVertices = 3;
    // A quarter turn about z, then a move by (10, 20, 30).
    Matrix4x4f matrix;
    // Together these map (x, y, z) to (10 - y, 20 + x, 30 + z). Vertex 1, at (1, 2, 3), lands on
    // (8, 21, 33).
    matrix.SetIdentity();
    matrix.Get(0, 0) = 0;
    matrix.Get(0, 1) = -1;
    matrix.Get(1, 0) = 1;
    matrix.Get(1, 1) = 0;
    matrix.Get(0, 3) = 10;
    matrix.Get(1, 3) = 20;
    matrix.Get(2, 3) = 30;
    for (const TransformLayout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        // Room for two streams of 256 bytes; the widest layout needs 3 x 52 = 156, so stream 0
        // never reaches stream 1.
        std::vector<uint8_t> block(256 * 2, 0);
        VertexBufferData data;
        for (int s = 0; s < 2; ++s)
        {
            data.streams[s].offset = uint32_t(s) * 256;
            data.streams[s].stride = uint8_t(layout.strides[s]);
        }
        const uint8_t formats[5] = {kChannelFormatFloat, kChannelFormatFloat, kChannelFormatUNorm8, kChannelFormatFloat,
                                    kChannelFormatFloat};
        const uint8_t dimensions[5] = {3, 3, 4, 2, 4};
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            const float position[3] = {float(v), 2.0f * float(v), 3.0f};
            const float normal[3] = {1, 0, 0};
            const uint8_t color[4] = {uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v)};
            const float uv[2] = {float(v), -float(v)};
            const float tangent[4] = {0, 1, 0, -1};
            const void* values[5] = {position, normal, color, uv, tangent};
            for (int c = 0; c < 5; ++c)
                if (layout.stream[c] >= 0)
                    std::memcpy(block.data() + data.streams[layout.stream[c]].offset +
                                    v * layout.strides[layout.stream[c]] + layout.offset[c],
                                values[c], sizes[c]);
        }
        for (int c = 0; c < 5; ++c)
            if (layout.stream[c] >= 0)
                data.channels[channels[c]] =
                    ChannelInfo{uint8_t(layout.stream[c]), uint8_t(layout.offset[c]), formats[c], dimensions[c]};
        data.data = block.data();
        data.vertexCount = kVertices;

        // Expected: what is present and asked for, in channel order.
        std::vector<uint8_t> expected;
        // Starts at 1 because the transform below is told to skip vertex 0, which also checks that
        // the first vertex offsets the source but not the output.
        for (uint32_t v = 1; v < kVertices; ++v)
        {
            const auto add = [&](const void* p, size_t n)
            { expected.insert(expected.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
            const float position[3] = {10.0f - 2.0f * float(v), 20.0f + float(v), 33.0f};
            add(position, 12);
            // Position counts as asked for whatever the mask says. The other channels need both
            // their bit in the mask and a stream in the layout.
            const bool asked[5] = {true, (layout.transformChannels & 0x02) != 0, (layout.transformChannels & 0x04) != 0,
                                   (layout.transformChannels & 0x08) != 0, (layout.transformChannels & 0x80) != 0};
            // Directions are rotated but not moved: (1, 0, 0) becomes (0, 1, 0). The tangent's
            // fourth component, -1, passes through unchanged.
            const float normal[3] = {0, 1, 0};
            const uint8_t color[4] = {uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v)};
            const float uv[2] = {float(v), -float(v)};
            const float tangent[4] = {-1, 0, 0, -1};
            const void* values[5] = {position, normal, color, uv, tangent};
            for (int c = 1; c < 5; ++c)
                if (layout.stream[c] >= 0 && asked[c])
                    add(values[c], sizes[c]);
        }
        // The plan is derived from the channel and stream descriptions, so these must be complete
        // before it is made; the vertex bytes are passed separately to the transform.
        BatchVertexPlan plan;
        MakeBatchVertexPlan(data, layout.transformChannels, plan);
        // Sixteen extra bytes of 0xCD behind the expected output reveal a write that runs over the
        // end, such as a wide store on the last vertex.
        std::vector<uint8_t> out(expected.size() + 16, 0xCD);
        TransformBatchVertices(plan, matrix, data.data, 1, kVertices - 1, out.data());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + expected.size()), expected);
        // Nothing is written past the packed vertices.
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + expected.size(), out.end()), std::vector<uint8_t>(16, 0xCD));
    }
}
} // namespace
