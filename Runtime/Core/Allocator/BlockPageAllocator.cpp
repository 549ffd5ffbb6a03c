#include "Runtime/Core/Allocator/BlockPageAllocator.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

BlockPageAllocator::BlockPageAllocator(const char* name, MemLabel label) : m_Label(label), m_Name(name), m_PageCount(0)
{
}

BlockPageAllocator::~BlockPageAllocator()
{
    ReleaseAll();
}

void* BlockPageAllocator::AllocatePage(size_t size)
{
    const int32_t index = m_PageCount.fetch_add(1);
    if (index >= kMaxPages)
    {
        LogReportFormat(0x11, 0, "%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name,
                        FormatByteSize(static_cast<int64_t>(kMemoryLimit)).c_str());
        return nullptr;
    }
    void* page = AllocateWithLabel(size, 64, m_Label, 0, "", 0);
    m_Pages[index] = page;
    return page;
}

void BlockPageAllocator::ReleaseAll()
{
    const int32_t count = std::min<int32_t>(m_PageCount.load(), kMaxPages);
    for (int32_t i = 0; i < count; ++i)
        FreeWithLabel(m_Pages[i], m_Label);
    m_PageCount.store(0);
}

int BlockPageAllocator::GetPageCount() const
{
    return std::min<int32_t>(m_PageCount.load(), kMaxPages);
}

PagedBuffer::PagedBuffer(BlockPageAllocator& owner) : m_CurrentPage(nullptr), m_Used(0), m_PageSize(0), m_Owner(&owner)
{
    Reset(kDefaultPageSize);
}

void PagedBuffer::Reset(uint32_t size)
{
    m_Used = 0;
    m_CurrentPage = static_cast<char*>(m_Owner->AllocatePage(size));
    m_PageSize = m_CurrentPage != nullptr ? size : 0;
}

void* PagedBuffer::AllocateFromFreshPage(uint32_t size)
{
    Reset(std::max(size, kDefaultPageSize));
    if (m_CurrentPage == nullptr)
        return nullptr;
    m_Used = size;
    return m_CurrentPage;
}
