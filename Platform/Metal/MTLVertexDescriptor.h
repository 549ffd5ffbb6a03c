/*
 * Holds plain settings and makes no GL calls: a caller fills in a descriptor, and whoever builds a
 * pipeline reads it back. An attribute names its buffer by index, and the layout at that same
 * index says how far to step through that buffer. For example, a Float3 at offset 0 and a Float2
 * at offset 12, both with buffer index 0, fit a layout 0 of stride 20. Setters store values
 * unchecked, so nothing here ties offsets to strides. Slots fill on first mutable access, while
 * const access only looks.
 */
#pragma once

// The vertex layout of a render pipeline: attributes (format, offset,
// buffer index) by attribute location and buffer layouts (stride, step) by
// buffer index. The pipeline turns them into ES 3.1 vertex attribute
// bindings; reading an index that holds no descriptor makes a default one,
// as Metal's arrays do.

#include "Platform/Metal/NSObject.h"

namespace metal
{
// Within the integer formats, a Normalized value is its plain counterpart plus 6: UChar4 is 3 and
// UChar4Normalized is 9. Normalized integers reach the shader as fractions, so an unsigned byte of
// 255 reads as 1.0.
enum MTLVertexFormat : NSUInteger
{
    MTLVertexFormatInvalid = 0,
    MTLVertexFormatUChar2 = 1,
    MTLVertexFormatUChar3 = 2,
    MTLVertexFormatUChar4 = 3,
    MTLVertexFormatChar2 = 4,
    MTLVertexFormatChar3 = 5,
    MTLVertexFormatChar4 = 6,
    MTLVertexFormatUChar2Normalized = 7,
    MTLVertexFormatUChar3Normalized = 8,
    MTLVertexFormatUChar4Normalized = 9,
    MTLVertexFormatChar2Normalized = 10,
    MTLVertexFormatChar3Normalized = 11,
    MTLVertexFormatChar4Normalized = 12,
    MTLVertexFormatUShort2 = 13,
    MTLVertexFormatUShort3 = 14,
    MTLVertexFormatUShort4 = 15,
    MTLVertexFormatShort2 = 16,
    MTLVertexFormatShort3 = 17,
    MTLVertexFormatShort4 = 18,
    MTLVertexFormatUShort2Normalized = 19,
    MTLVertexFormatUShort3Normalized = 20,
    MTLVertexFormatUShort4Normalized = 21,
    MTLVertexFormatShort2Normalized = 22,
    MTLVertexFormatShort3Normalized = 23,
    MTLVertexFormatShort4Normalized = 24,
    MTLVertexFormatHalf2 = 25,
    MTLVertexFormatHalf3 = 26,
    MTLVertexFormatHalf4 = 27,
    MTLVertexFormatFloat = 28,
    MTLVertexFormatFloat2 = 29,
    MTLVertexFormatFloat3 = 30,
    MTLVertexFormatFloat4 = 31,
    MTLVertexFormatInt = 32,
    MTLVertexFormatInt2 = 33,
    MTLVertexFormatInt3 = 34,
    MTLVertexFormatInt4 = 35,
    MTLVertexFormatUInt = 36,
    MTLVertexFormatUInt2 = 37,
    MTLVertexFormatUInt3 = 38,
    MTLVertexFormatUInt4 = 39,
};

enum MTLVertexStepFunction : NSUInteger
{
    MTLVertexStepFunctionConstant = 0,
    MTLVertexStepFunctionPerVertex = 1,
    MTLVertexStepFunctionPerInstance = 2,
};

class MTLVertexAttributeDescriptor : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLVertexFormat format() const { return m_Format; }
    void setFormat(MTLVertexFormat format) { m_Format = format; }
    NSUInteger offset() const { return m_Offset; }
    void setOffset(NSUInteger offset) { m_Offset = offset; }
    NSUInteger bufferIndex() const { return m_BufferIndex; }
    void setBufferIndex(NSUInteger index) { m_BufferIndex = index; }

    MTLVertexAttributeDescriptor() = default;

protected:
    ~MTLVertexAttributeDescriptor() override = default;

private:
    // A slot made merely by being read keeps this value, which tells it apart from one given a
    // format.
    MTLVertexFormat m_Format = MTLVertexFormatInvalid;
    NSUInteger m_Offset = 0;
    NSUInteger m_BufferIndex = 0;
};

class MTLVertexBufferLayoutDescriptor : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    NSUInteger stride() const { return m_Stride; }
    void setStride(NSUInteger stride) { m_Stride = stride; }
    MTLVertexStepFunction stepFunction() const { return m_StepFunction; }
    void setStepFunction(MTLVertexStepFunction function) { m_StepFunction = function; }
    NSUInteger stepRate() const { return m_StepRate; }
    void setStepRate(NSUInteger rate) { m_StepRate = rate; }

    MTLVertexBufferLayoutDescriptor() = default;

protected:
    ~MTLVertexBufferLayoutDescriptor() override = default;

private:
    NSUInteger m_Stride = 0;
    MTLVertexStepFunction m_StepFunction = MTLVertexStepFunctionPerVertex;
    // Counts instances per step under PerInstance: with a rate of 2, instances 0 and 1 share an
    // element and instance 2 moves to the next.
    NSUInteger m_StepRate = 1;
};

// Attributes or layouts by index: 31 of each.
template <class Descriptor> class MTLVertexDescriptorArray
{
public:
    static constexpr NSUInteger kCount = 31;

    // Nil for an index of 31 or more.
    Descriptor* objectAtIndexedSubscript(NSUInteger index)
    {
        // Valid indices are 0 to 30. The index is unsigned, so a negative value passed in wraps to
        // a huge one and gets nil too.
        if (index >= kCount)
            return nullptr;
        // Made once and then kept, so settings written through one call are seen by the next. The
        // array holds the reference; the caller's pointer is borrowed.
        if (!m_Entries[index])
            m_Entries[index] = New<Descriptor>(Descriptor::StaticClass());
        return m_Entries[index];
    }
    // The descriptor at the index without making one; nil when there is none.
    Descriptor* Existing(NSUInteger index) const { return index < kCount ? m_Entries[index].get() : nullptr; }

private:
    StrongRef<Descriptor> m_Entries[kCount];
};

class MTLVertexDescriptor : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLVertexDescriptorArray<MTLVertexAttributeDescriptor>* attributes() { return &m_Attributes; }
    // Through a const descriptor only Existing can be called, as the subscript is non-const, so
    // reading a layout this way cannot add default entries.
    const MTLVertexDescriptorArray<MTLVertexAttributeDescriptor>* attributes() const { return &m_Attributes; }
    MTLVertexDescriptorArray<MTLVertexBufferLayoutDescriptor>* layouts() { return &m_Layouts; }
    const MTLVertexDescriptorArray<MTLVertexBufferLayoutDescriptor>* layouts() const { return &m_Layouts; }

    MTLVertexDescriptor() = default;

protected:
    ~MTLVertexDescriptor() override = default;

private:
    // Held by value: the array pointers handed out above are valid only while this descriptor
    // lives.
    MTLVertexDescriptorArray<MTLVertexAttributeDescriptor> m_Attributes;
    MTLVertexDescriptorArray<MTLVertexBufferLayoutDescriptor> m_Layouts;
};
} // namespace metal
