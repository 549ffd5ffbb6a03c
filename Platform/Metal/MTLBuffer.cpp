#include "Platform/Metal/MTLBuffer.h"

namespace metal
{
METAL_DEFINE_CLASS(MTLBuffer, NSObject, false, nullptr)

MTLBuffer::MTLBuffer(MTLDevice* device, uint32_t name, void* contents, NSUInteger length, MTLResourceOptions options)
    : m_Device(StrongRef<MTLDevice>::Retain(device)), m_Name(name), m_Contents(contents), m_Length(length),
      m_Options(options)
{
}

MTLBuffer::~MTLBuffer()
{
    // The last reference may go on any thread (a command buffer completing):
    // the device deletes the GL buffer where a context of its group is current.
    m_Device->DeleteBufferName(m_Name);
}
} // namespace metal
