#include "Runtime/Core/Containers/AlignedByteBuffer.h"

#include <cstring>

AlignedByteBuffer::AlignedByteBuffer(MemLabel label, size_t capacity)
    : m_Label(label), m_Data(nullptr), m_Capacity(capacity), m_Size(0)
{
    if (capacity != 0)
        m_Data = static_cast<uint8_t*>(AllocateWithLabel(capacity, kAlignment, label, 0, "", 0));
}

AlignedByteBuffer::AlignedByteBuffer(const AlignedByteBuffer& other)
    : userWord(other.userWord), m_Label(other.m_Label), m_Data(nullptr), m_Capacity(other.m_Capacity),
      m_Size(other.m_Size)
{
    if (m_Capacity != 0)
    {
        m_Data = static_cast<uint8_t*>(AllocateWithLabel(m_Capacity, kAlignment, m_Label, 0, "", 0));
        if (m_Size != 0)
            std::memcpy(m_Data, other.m_Data, m_Size);
    }
}

AlignedByteBuffer::~AlignedByteBuffer()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, m_Label);
}
