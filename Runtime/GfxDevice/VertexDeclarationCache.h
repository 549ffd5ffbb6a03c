#pragma once

// The vertex declarations of a device by channel layout: one per distinct
// 32-byte layout, made on first use by the device's cache and kept until the
// cache is cleared. Lookups come from the rendering thread and from batching
// jobs, so the main table is read without a lock; a layout seen for the first
// time goes into the pending table under the mutex and moves into the main
// table at the next merge, which the owner places where no lookup runs (its
// frame end). The derived cache creates and destroys the device's own
// declarations; its destructor must clear.

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <cstddef>
#include <map>

// The base of every device's declarations.
class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() = default;
};

class VertexDeclarationCache
{
    // Keys in byte order, the order of ChannelInfoArray.
    typedef std::map<ChannelInfoArray, VertexDeclaration*, std::less<ChannelInfoArray>,
                     stl_allocator<std::pair<const ChannelInfoArray, VertexDeclaration*>, kMemGfxDevice>>
        Table;

public:
    VertexDeclarationCache() = default;
    virtual ~VertexDeclarationCache();
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // Any thread. Null only when the derived cache cannot make one. The
    // merged search is the one every draw makes: inline, without a lock.
    VertexDeclaration* GetVertexDeclaration(const ChannelInfoArray& channels)
    {
        const Table::const_iterator found = m_Declarations.find(channels);
        return found != m_Declarations.end() ? found->second : LookUpPending(channels);
    }
    // Moves the pending declarations into the main table. Never while
    // another thread looks a layout up.
    void Merge();
    // Merges, then destroys every declaration; pointers handed out become invalid.
    void Clear();
    size_t GetCount() const { return m_Declarations.size() + GetPendingCount(); }
    size_t GetPendingCount() const
    {
        ScopedLock lock(m_Mutex);
        return m_Pending.size();
    }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const ChannelInfoArray& channels) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    VertexDeclaration* LookUpPending(const ChannelInfoArray& channels);

    Table m_Declarations;
    Table m_Pending;
    mutable Mutex m_Mutex;
};
