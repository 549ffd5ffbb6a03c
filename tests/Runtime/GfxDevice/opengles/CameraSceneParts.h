#pragma once

// What a camera scene needs on any device: the game-object engine with the
// mesh renderer and camera classes, a screen of the frame's size, the render
// manager and the shader runtime with the forward loop; quads of mesh
// renderers and orthographic cameras made on game objects, destroyed last
// made first. The device's fixture starts and stops it around each test.

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"

#include <vector>

namespace glestest
{
class CameraSceneParts
{
protected:
    virtual ~CameraSceneParts() = default;

    void StartCameraScene(int width, int height)
    {
        static const bool started = []
        {
            EnsureGameObjectTestEngine();
            StartMeshRendererClassHooks();
            ClassImplementation::Find(&TypeRecords::Camera)->initializeHook();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
        ResetScreenState();
        ReportScreenGeometry(width, height, kLandscapeLeft);
        RenderManager::Create();
        StartShaderRuntimeForScene();
        InstallForwardShaderRenderLoop();
    }

    void StopCameraScene()
    {
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            DestroyObjectChecked(*it);
        m_GameObjects.clear();
        DestroySceneObjects();
        m_Objects.DestroyAll();
        RenderManager::Destroy();
        ResetScreenState();
        StopShaderRuntimeForScene();
        AfterShaderRuntimeStopped();
    }

    // What a test made beside the game objects and m_Objects, destroyed
    // between the two.
    virtual void DestroySceneObjects() {}
    // What a test started beside the shader runtime, stopped after it while
    // the device is still there.
    virtual void AfterShaderRuntimeStopped() {}

    template <class T> T& MakeObject() { return m_Objects.Make<T>(); }

    // A quad of one colour from (x0, y0) to (x1, y1) at depth z, drawn with
    // the material; with a normal, every vertex has it.
    MeshRenderer& MakeQuadRenderer(const char* name, float x0, float y0, float x1, float y1, float z,
                                   const ColorRGBAf& color, Material& material, const Vector3f* normal = nullptr)
    {
        Mesh& mesh = MakeObject<Mesh>();
        const Vector3f positions[] = {Vector3f(x0, y0, 0), Vector3f(x1, y0, 0), Vector3f(x1, y1, 0),
                                      Vector3f(x0, y1, 0)};
        const ColorRGBAf colors[] = {color, color, color, color};
        mesh.SetVertices(positions, 4);
        mesh.SetColors(colors, 4);
        if (normal != nullptr)
        {
            const Vector3f normals[] = {*normal, *normal, *normal, *normal};
            mesh.SetNormals(normals, 4);
        }
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        mesh.SetIndices(indices, 6, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit);
        mesh.RecalculateBounds();
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransformPtr()->SetPosition(Vector3f(0, 0, z));
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
        MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material.GetInstanceID(), 0);
        return renderer;
    }

    // An orthographic camera of half-height 1 looking down +z from z = -10,
    // clearing to a solid colour.
    Camera& MakeOrthographicCamera(const char* name, const ColorRGBAf& background)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        AddComponent(*gameObject, &TypeRecords::Camera);
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransformPtr()->SetPosition(Vector3f(0, 0, -10));
        Camera& camera = *gameObject->QueryComponent<Camera>();
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(1.0f);
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(background);
        return camera;
    }

    SceneObjects m_Objects;
    std::vector<GameObject*> m_GameObjects;
};
} // namespace glestest
