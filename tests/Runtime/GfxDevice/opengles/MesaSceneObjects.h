#pragma once

// What the Mesa scene tests start around the device: the shader runtime
// with the material class and the engine's vertex formats, the engine
// objects a test makes, destroyed last made first, and the built-in shaders
// as the data builder writes them.

#include "Runtime/Core/Object.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

#include "tests/TestSupport/TestPaths.h"
#include "tests/TestSupport/WrittenBuiltinShaders.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace glestest
{
inline void StartShaderRuntimeForScene()
{
    GetShaderGlobalMaximumLOD() = INT_MAX;
    InitializeShaderRuntime();
    Material::InitializeClass();
    StaticVertexFormat::InitializeAll();
}

inline void StopShaderRuntimeForScene()
{
    Material::CleanupClass();
    CleanupShaderRuntime();
}

class SceneObjects
{
public:
    template <class T> T& Make()
    {
        T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Made.push_back(object);
        return *object;
    }
    void Keep(Object* object) { m_Made.push_back(object); }
    void DestroyAll()
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroySingleObject(*it);
        m_Made.clear();
    }

private:
    std::vector<Object*> m_Made;
};

// The built-in shader of that name as the data builder writes it, kept
// with the objects; null (with a test failure) when there is none.
inline Shader* LoadBuiltinShader(SceneObjects& objects, const char* name)
{
    std::vector<WrittenShader> shaders;
    std::string error;
    EXPECT_TRUE(CopyWrittenBuiltinShaders(shaders, error)) << error;
    for (const WrittenShader& written : shaders)
        if (written.name == name)
        {
            Shader& shader = objects.Make<Shader>();
            ReadWrittenShader(written, shader);
            return &shader;
        }
    ADD_FAILURE() << "no built-in shader " << name;
    return nullptr;
}
} // namespace glestest
