/*
 * Gives geometry tests a device with a job queue and a dynamic vertex buffer frame of their own,
 * and undoes both in TearDown. Helpers make vertex buffers and read back the 16-bit indices that
 * the recording device holds.
 */
#pragma once

#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

#include <cstring>
#include <vector>

// A job queue with workers for the jobs the device schedules.
class GfxGeometryTest : public GfxDeviceTest
{
protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        // A queue that already exists is used as it is; m_OwnQueue then stays false, so TearDown
        // does not destroy it.
        if (GetJobQueue() == nullptr)
        {
            CreateJobQueue("GeometryTestJobs", "GeometryTestWorker", 3);
            m_OwnQueue = true;
        }
        // Chunk numbers from 0 in a frame of the test's own.
        device.EndDynamicVBOFrame(AdvanceDynamicVBOMainThreadFrame());
    }
    void TearDown() override
    {
        device.ReleaseDynamicVBO();
        if (m_OwnQueue)
            DestroyJobQueue();
        GfxDeviceTest::TearDown();
    }

    GfxBuffer* MakeBuffer(size_t size)
    {
        GfxBufferDescription desc;
        desc.size = size;
        desc.target = kGfxBufferTargetVertex;
        return device.CreateVertexBuffer(desc, nullptr, 0);
    }

    // firstByte counts bytes while count counts two-byte indices; the caller keeps the range
    // inside the buffer.
    static std::vector<uint16_t> IndicesOf(GfxBuffer* buffer, size_t firstByte, size_t count)
    {
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(buffer);
        std::vector<uint16_t> indices(count);
        std::memcpy(indices.data(), bytes.data() + firstByte, count * 2);
        return indices;
    }

    GenericDynamicVBO& VBO() { return *static_cast<GenericDynamicVBO*>(device.GetDynamicVBO()); }

private:
    bool m_OwnQueue = false;
};
