#pragma once

#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/TestSupport/FileBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A folder chain under base whose full path is exactly length characters;
// the folders above the last component are made, the last is not.
inline std::string MakePathOfLength(const std::string& base, size_t length)
{
    std::string path = base;
    while (path.size() + 1 < length)
    {
        const size_t room = length - path.size() - 1;
        const size_t component = room > 200 ? 200 : room;
        path += "/" + std::string(component, 'd');
        if (path.size() < length)
            std::filesystem::create_directory(path);
    }
    return path;
}

// A process-wide file system for the test and a fresh scratch folder.
class FileSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-vfs-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        GetFileSystem()->SetCurrentDirectory("");
        DestroyFileSystem();
    }

    std::string PathTo(const std::string& name) const { return m_Folder + "/" + name; }

    std::string WriteFile(const std::string& name, const std::string& contents) const
    {
        const std::string path = PathTo(name);
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    static std::string ReadWholeFile(const std::string& path) { return ReadWholeFileBytes(path); }

    std::string m_Folder;
};
