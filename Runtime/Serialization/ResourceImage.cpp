#include "Runtime/Serialization/ResourceImage.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <cstring>

ResourceImage::ResourceImage(const char* path) : m_Data(nullptr), m_Size(0)
{
    m_Size = static_cast<uint32_t>(GetFileLength(path));
    m_Data = static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(kMemResource, m_Size, 16));

    File file;
    uint64_t count = 0;
    const bool opened = file.Open(path, kFilePermissionRead);
    if (opened && m_Size != 0)
        count = file.Read(0, m_Data, m_Size);
    if (!opened || count != m_Size)
    {
        LogReport(kLogModeError, "Resource image couldn't be loaded completely");
        // The part that was not read is defined all the same.
        if (count < m_Size)
            std::memset(m_Data + count, 0, m_Size - count);
    }
}

ResourceImage::~ResourceImage()
{
    CORVA_FREE(kMemResource, m_Data);
}
