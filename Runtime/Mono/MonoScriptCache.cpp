#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Core/Memory/MemoryManager.h"

MonoScriptCache* MonoScriptCache::Create(uint64_t classKey)
{
    return CORVA_NEW(MonoScriptCache, kMemScriptManager)(classKey);
}

void MonoScriptCache::Retain()
{
    m_References.fetch_add(1, std::memory_order_relaxed);
}

void MonoScriptCache::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        CORVA_DELETE(this, kMemScriptManager);
}
