#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/VirtualFileSystem/Archive/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/Archive/ArchiveStorageReader.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>

// Opens outside bytes as an archive in the ways the engine does: mounted in
// an archive file system (enumerate, open, read and seek every node), and as
// a bare storage read from its start, which also feeds a legacy stream's
// directory. The bytes sit in a memory file; the process-wide file system
// must exist. Reads stop after a budget so that a small input claiming
// gigabytes of data stays quick.
inline void ExerciseArchiveReader(const uint8_t* data, size_t size)
{
    constexpr uint64_t kChunk = 65536;
    constexpr uint64_t kReadBudget = 1024 * 1024;
    const FuzzInputFile input("mem:/fuzz/archive.corva3d", data, size);
    const char* const path = input.GetPath();

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize(kChunk);
    uint64_t budget = kReadBudget;
    {
        ArchiveFileSystem archives("archive:");
        if (archives.MountArchive(path, nullptr))
        {
            FileEntry root("archive:");
            archives.Bind(root);
            dynamic_array<FileEntryInfo> items;
            uint64_t word = 0;
            archives.Enumerate(root, items, true, &word, 0);
            for (const FileEntryInfo& item : items)
            {
                FileEntry entry(item.path);
                archives.Bind(entry);
                archives.Exists(entry);
                archives.IsDirectory(entry);
                FileAccessor file;
                if (!file.Open(entry, kFilePermissionRead, 0))
                    continue;
                uint64_t count = 0;
                while (budget > 0 && file.Read(kChunk, buffer.data(), &count) && count > 0)
                    budget -= count < budget ? count : budget;
                if (file.Seek(1, kFileSeekEnd))
                    file.Read(kChunk, buffer.data(), &count);
                file.Close();
            }
        }
    }
    {
        ArchiveStorageReader* storage = CORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        if (storage->Initialize(FileEntry(path)) == ArchiveStorageReader::kOpenSuccess)
        {
            uint64_t count = 0;
            for (uint64_t position = 0;
                 budget > 0 && storage->Read(position, kChunk, buffer.data(), &count) && count > 0; position += count)
                budget -= count < budget ? count : budget;
            if (storage->IsDirectoryLoaded())
            {
                for (const ArchiveNode& node : storage->GetDirectory())
                    storage->Read(uint64_t(node.offset), kChunk, buffer.data(), &count);
            }
            storage->ReleaseFile();
        }
        storage->Release();
    }
}
