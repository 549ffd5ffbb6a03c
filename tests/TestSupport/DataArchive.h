#pragma once

// The files of a player data archive, in the archive's order: read through
// the engine's archive reader (the test program's file system is made and
// destroyed around the read) and written back with the data builder's
// writer, for tests that change built data.

#include "Runtime/VirtualFileSystem/Archive/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tools/DataBuilder/ArchiveWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ArchiveFile
{
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t flags = 0;
};
typedef std::vector<ArchiveFile> ArchiveFiles;

inline bool ReadDataArchive(const std::string& path, ArchiveFiles& files)
{
    files.clear();
    CreateFileSystem();
    ArchiveStorageReader* storage = CORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    bool read = storage->Initialize(FileEntry(path.c_str())) == ArchiveStorageReader::kOpenSuccess;
    if (read)
    {
        for (const ArchiveNode& node : storage->GetDirectory())
        {
            std::vector<uint8_t> bytes(size_t(node.size));
            uint64_t count = 0;
            read = read && storage->Read(uint64_t(node.offset), bytes.size(), bytes.data(), &count) &&
                   count == bytes.size();
            files.push_back({node.path.c_str(), std::move(bytes), node.flags});
        }
        storage->ReleaseFile();
    }
    storage->Release();
    DestroyFileSystem();
    return read;
}

inline bool WriteDataArchive(const std::string& path, const ArchiveFiles& files)
{
    ArchiveWriter writer;
    for (const ArchiveFile& file : files)
        writer.AddFile(file.name, file.bytes, file.flags);
    return writer.WriteToFile(path);
}

// The file of that name, or null.
inline ArchiveFile* FindArchiveFile(ArchiveFiles& files, const std::string& name)
{
    for (ArchiveFile& file : files)
        if (file.name == name)
            return &file;
    return nullptr;
}
