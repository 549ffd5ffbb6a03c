#pragma once

// The built-in resources file as the data builder writes it: the built-in
// shaders (and what a test adds beside them) written to a folder of its own
// and registered with the built-in resource manager, over the file system,
// asynchronous reads and the persistent manager. The shader runtime is the
// test's: started before Start, cleaned up before Stop.

#include "Runtime/Core/Object.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderConstruction.h"
#include "Runtime/Shaders/ShaderState.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tests/TestSupport/WrittenBuiltinShaders.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <cstdlib>

namespace glestest
{
class MesaBuiltinResources
{
public:
    // addObjects adds objects of the test's beside the shaders; the file
    // keeps every object in identifier order, as the data builder writes it.
    // Check HasFatalFailure after.
    void Start(const std::function<void(SerializedFileWriter&)>& addObjects = {})
    {
        PersistenceTest::EnsureClassesRegistered();
        CreateFileSystem();
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-builtins-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        m_Started = true;
        CreateAsyncReadManager();
        InitPersistentManager();

        std::string error;
        ASSERT_TRUE(CopyWrittenBuiltinShaders(m_Shaders, error)) << error;
        SerializedFileWriter writer;
        for (const WrittenShader& shader : m_Shaders)
            writer.AddRawObject(shader.identifier, kShaderClassID, shader.output.data, shader.output.tree);
        if (addObjects)
            addObjects(writer);
        std::vector<SerializedFileWriter::ObjectEntry>& objects = writer.GetObjects();
        std::stable_sort(objects.begin(), objects.end(),
                         [](const auto& a, const auto& b) { return a.localIdentifier < b.localIdentifier; });
        const std::string path = m_Folder + "/corva default resources";
        ASSERT_TRUE(writer.WriteToFile(path.c_str()));
        GetPersistentManager().SetPathRemap("library/corva default resources", path.c_str());
        GetBuiltinResourceManager()->DestroyAllResources();
        GetBuiltinResourceManager()->RegisterBuiltinResources();
        LoadErrorShader();
    }

    void Stop()
    {
        if (!m_Started)
            return;
        m_Started = false;
        GetBuiltinResourceManager()->DestroyAllResources();
        GetShaderCachedPair() = ShaderCachedPair();
        DestroyLoadedObjects();
        CleanupPersistentManager();
        DestroyAsyncReadManager();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        GetFileSystem()->SetCurrentDirectory("");
        DestroyFileSystem();
        GetShaderLoaderHooks() = ShaderLoaderHooks();
        m_Shaders.clear();
    }

    // The built-in shaders as written, with their identifiers in the file.
    const std::vector<WrittenShader>& GetShaders() const { return m_Shaders; }

    // The built-in resource of that name and class, loaded from the file.
    template <class T> T* Get(const char* name) const
    {
        return static_cast<T*>(GetBuiltinResourceManager()->GetResource(T::GetTypeStatic(), name));
    }

private:
    // The objects loaded from the file.
    static void DestroyLoadedObjects()
    {
        std::vector<int32_t> ids;
        GetObjectTable()->ForEach([&](int32_t id, Object*) { ids.push_back(id); });
        for (int32_t id : ids)
            if (id > 0)
                DestroySingleObject(GetObjectTable()->Find(id));
    }

    std::vector<WrittenShader> m_Shaders;
    std::string m_Folder;
    bool m_Started = false;
};
} // namespace glestest
