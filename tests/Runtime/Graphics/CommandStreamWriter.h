#pragma once

// Streams of command buffers for the tests: no recording interface exists,
// so this writes the stream layout the executor reads (each command at the
// next 4-byte boundary, its 64-bit fields at the next 8-byte boundary after
// its kind word) and counts the commands that take render nodes.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

struct CommandTarget
{
    int32_t instanceID = 0;
    int32_t type = 0;
    int32_t name = -1;
};

class CommandStreamWriter
{
public:
    explicit CommandStreamWriter(RenderingCommandBuffer& buffer) : m_Buffer(buffer), m_Stream(buffer.GetStream()) {}

    // The kind word of a new command; draws that take a node are counted.
    CommandStreamWriter& Kind(int32_t kind)
    {
        Pad(4);
        m_Start = m_Stream.size();
        Word(kind);
        if (RenderingCommandBuffer::TakesRenderNode(kind) && countDraws)
            m_Buffer.SetDrawNodeCount(m_Buffer.GetDrawNodeCount() + 1);
        return *this;
    }
    CommandStreamWriter& Word(int32_t value) { return Bytes(&value, 4); }
    CommandStreamWriter& Float(float value) { return Bytes(&value, 4); }
    CommandStreamWriter& Half(int16_t low, int16_t high)
    {
        Bytes(&low, 2);
        return Bytes(&high, 2);
    }
    CommandStreamWriter& Byte(uint8_t value, int padding = 3)
    {
        Bytes(&value, 1);
        for (int i = 0; i < padding; ++i)
            Bytes("\0", 1);
        return *this;
    }
    CommandStreamWriter& Matrix(const Matrix4x4f& m) { return Bytes(m.GetPtr(), 64); }
    CommandStreamWriter& Target(const CommandTarget& t) { return Word(t.instanceID).Word(t.type).Word(t.name); }
    // At the next 8-byte boundary of the stream.
    CommandStreamWriter& Pointer(const void* value)
    {
        Pad(8);
        return Bytes(&value, sizeof(value));
    }
    CommandStreamWriter& Bytes(const void* data, size_t size)
    {
        const size_t at = m_Stream.size();
        m_Stream.resize_uninitialized(at + size);
        std::memcpy(m_Stream.data() + at, data, size);
        return *this;
    }

    // The commands the tests use most.
    CommandStreamWriter& DrawMesh(const Matrix4x4f& matrix, int32_t mesh, int32_t material, int16_t subMesh = 0,
                                  int16_t pass = -1, int32_t block = -1)
    {
        return Kind(kRenderCommandDrawMesh).Matrix(matrix).Word(mesh).Word(material).Half(subMesh, pass).Word(block);
    }
    CommandStreamWriter& SetRenderTarget(const CommandTarget& target, int32_t mip = 0, int32_t face = -1)
    {
        return Kind(kRenderCommandSetRenderTarget).Target(target).Word(mip).Word(face).Word(0);
    }
    CommandStreamWriter& Clear(const ColorRGBAf& color, uint32_t flags = 7, float depth = 1.0f)
    {
        return Kind(kRenderCommandClearRenderTarget)
            .Float(color.r)
            .Float(color.g)
            .Float(color.b)
            .Float(color.a)
            .Word(int32_t(flags))
            .Float(depth)
            .Word(0);
    }
    CommandStreamWriter& GetTemporary(int32_t name, const RenderTextureDesc& desc, int32_t filter = 1,
                                      bool override = false)
    {
        return Kind(kRenderCommandGetTemporaryRT).Word(name).Bytes(&desc, sizeof(desc)).Word(filter).Byte(override);
    }
    CommandStreamWriter& ReleaseTemporary(int32_t name) { return Kind(kRenderCommandReleaseTemporaryRT).Word(name); }
    CommandStreamWriter& Blit(const CommandTarget& source, const CommandTarget& dest, int32_t material = 0,
                              int16_t pass = -1, float scaleX = 1.0f, float scaleY = 1.0f, float offsetX = 0.0f,
                              float offsetY = 0.0f)
    {
        return Kind(kRenderCommandBlit)
            .Target(source)
            .Target(dest)
            .Word(material)
            .Half(pass, 0)
            .Float(scaleX)
            .Float(scaleY)
            .Float(offsetX)
            .Float(offsetY);
    }
    CommandStreamWriter& SetGlobalVector(int32_t name, float x, float y, float z, float w)
    {
        return Kind(kRenderCommandSetGlobalVector).Word(name).Float(x).Float(y).Float(z).Float(w);
    }
    CommandStreamWriter& Keyword(int32_t index, bool enable)
    {
        return Kind(kRenderCommandSetShaderKeyword).Word(index).Byte(enable ? 1 : 0);
    }

    // Off: draws are not counted (a stream whose count is short).
    bool countDraws = true;

private:
    void Pad(size_t alignment)
    {
        while (m_Stream.size() % alignment != 0)
            Bytes("\0", 1);
    }

    RenderingCommandBuffer& m_Buffer;
    dynamic_array<uint8_t>& m_Stream;
    size_t m_Start = 0;
};
