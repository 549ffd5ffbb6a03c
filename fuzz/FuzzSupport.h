#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <cstdarg>
#include <cstdint>

// Outside bytes as a file of the memory file system for as long as this
// lives; the process-wide file system must exist.
class FuzzInputFile
{
public:
    FuzzInputFile(const char* path, const uint8_t* data, size_t size) : m_Path(path)
    {
        FileSystem& fileSystem = *GetFileSystem();
        m_MountedMemory = fileSystem.Mount(fileSystem.GetMemoryHandler());
        FileAccessor file;
        uint64_t written = 0;
        if (file.Open(path, kFilePermissionWrite, 0))
            file.Write(size, data, &written);
        file.Close();
    }

    ~FuzzInputFile()
    {
        FileSystem& fileSystem = *GetFileSystem();
        fileSystem.Delete(m_Path, false);
        if (m_MountedMemory)
            fileSystem.Unmount(fileSystem.GetMemoryHandler());
    }

    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    const char* GetPath() const { return m_Path; }

private:
    const char* m_Path;
    bool m_MountedMemory = false;
};

// Reports of broken inputs are expected by the thousand; keep them quiet.
inline bool DropFuzzConsoleText(int, const char*, va_list)
{
    return false;
}

// What every fuzz target starts with: this thread as the main thread, the
// memory manager, and a console that keeps quiet.
inline void StartQuietEngine()
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    SetPrintfConsoleHook(&DropFuzzConsoleText);
    SetStackTraceLogTypeForAll(kStackTraceLogNone);
}
