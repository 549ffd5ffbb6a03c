#pragma once

// Fixtures and helpers of the buffer and texture tests: the process-wide
// buffer pool is released after every test, while the context is current.

#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace glestest
{
inline double AsAddress(const void* pointer)
{
    return double(reinterpret_cast<uintptr_t>(pointer));
}

inline int CountCalls(const Trace& calls, const std::string& name)
{
    int count = 0;
    for (const GLCall& call : calls)
        count += call.name == name ? 1 : 0;
    return count;
}

inline const GLCall* FindCall(const Trace& calls, const std::string& name)
{
    for (const GLCall& call : calls)
        if (call.name == name)
            return &call;
    return nullptr;
}

// The calls of the names, in order.
inline Trace CallsNamed(const Trace& calls, std::initializer_list<const char*> names)
{
    Trace kept;
    for (const GLCall& call : calls)
        for (const char* name : names)
            if (call.name == name)
                kept.push_back(call);
    return kept;
}

// ES has no glGetBufferSubData: the contents are read through a mapping.
inline std::vector<uint8_t> ReadBufferBytes(ApiLayerGLES& layer, GLuint name, size_t size)
{
    std::vector<uint8_t> bytes(size);
    const void* mapped = layer.MapBufferRange(name, kBufferCopyWrite, 0, GLsizeiptr(size), GL_MAP_READ_BIT);
    if (mapped == nullptr)
    {
        ADD_FAILURE() << "buffer " << name << " could not be mapped";
        return bytes;
    }
    std::memcpy(bytes.data(), mapped, size);
    layer.UnmapBuffer(name, kBufferCopyWrite);
    return bytes;
}

class MesaBufferTest : public MesaGLESTest
{
protected:
    void TearDown() override
    {
        if (m_Layer)
            ReleaseBufferManagerGLES();
        SetDeviceStateGLES(nullptr);
        MesaGLESTest::TearDown();
    }
};

class FakeBufferTest : public FakeGLESTest
{
protected:
    void SetUp() override
    {
        FakeGLESTest::SetUp();
        InitLayer(2);
        m_Layer->Reset(nullptr);
        m_Fake.calls.clear();
    }
    void TearDown() override
    {
        ReleaseBufferManagerGLES();
        SetDeviceStateGLES(nullptr);
        FakeGLESTest::TearDown();
    }
};
} // namespace glestest
