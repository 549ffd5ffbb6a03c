#pragma once

// What the Mesa scene tests start around the device: the shader runtime
// with the material class and the engine's vertex formats, and the engine
// objects a test makes, destroyed last made first.

#include "Runtime/Core/Object.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

#include <climits>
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
} // namespace glestest
