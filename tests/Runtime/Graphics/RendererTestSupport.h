#pragma once

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Core/Transform/TransformTestSupport.h"
#include "tests/Runtime/Graphics/TestSprites.h"

#include <vector>

// The class hooks that start-up runs for renderers: the renderer's message
// handlers and hierarchy system, the sprite renderer's registration and the
// identity transform; the test recorder hears the visibility messages. Once
// per process.
inline void StartRendererClassHooks()
{
    static const bool started = []
    {
        for (const TypeRecord* type : {&TypeRecords::Renderer, &TypeRecords::SpriteRenderer})
            ClassImplementation::Find(type)->initializeHook();
        ClassImplementation::Find(&TypeRecords::Renderer)->postInitializeHook();
        for (const MessageId* message : {&kOnBecameVisible, &kOnBecameInvisible})
            GetMessageHandler().RegisterCallback(&g_TestRecorderType, *message, &TestRecorder::OnMessage, nullptr);
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

// The mesh filter's and mesh renderer's class hooks too, for programs whose
// tests do not lend those classes' records to stand-ins.
inline void StartMeshRendererClassHooks()
{
    static const bool started = []
    {
        StartRendererClassHooks();
        for (const TypeRecord* type : {&TypeRecords::MeshRenderer, &TypeRecords::MeshFilter})
            ClassImplementation::Find(type)->initializeHook();
        GetMessageHandler().RegisterCallback(&g_TestRecorderType, kOnMeshFilterChanged, &TestRecorder::OnMessage,
                                             nullptr);
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

// Game objects with sprite renderers, the renderers' class hooks started.
class RendererTest : public TransformTest
{
protected:
    static void SetUpTestSuite()
    {
        TransformTest::SetUpTestSuite();
        StartRendererClassHooks();
    }

    void TearDown() override
    {
        m_Sprites.DestroyAll();
        TransformTest::TearDown();
    }

    Sprite& MakeSprite(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
    {
        return m_Sprites.Make(rect, pivot, pixelsToUnits);
    }

    SpriteRenderer& MakeSpriteRenderer(const char* name, Sprite* sprite)
    {
        GameObject& gameObject = Make(name, {&TypeRecords::SpriteRenderer});
        SpriteRenderer& renderer = *gameObject.QueryComponent<SpriteRenderer>();
        renderer.SetSprite(sprite);
        return renderer;
    }

    TestSprites m_Sprites;
};

// With the mesh classes started too, and objects of the test's own (meshes,
// materials) destroyed after its game objects.
class RendererObjectsTest : public RendererTest
{
protected:
    static void SetUpTestSuite()
    {
        RendererTest::SetUpTestSuite();
        StartMeshRendererClassHooks();
    }

    void TearDown() override
    {
        RendererTest::TearDown();
        for (int32_t id : m_Objects)
            if (Object* object = GetObjectTable()->Find(id))
                DestroySingleObject(object);
        m_Objects.clear();
    }

    // A material without a shader.
    Material& MakeMaterial(const char* name)
    {
        Material* material = static_cast<Material*>(
            CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        material->SetName(name);
        m_Objects.push_back(material->GetInstanceID());
        return *material;
    }

    std::vector<int32_t> m_Objects;
};

inline testing::AssertionResult SameBox(const AABB& actual, const AABB& expected, float tolerance = 1e-5f)
{
    testing::AssertionResult center = Near(actual.m_Center, expected.m_Center, tolerance);
    if (!center)
        return testing::AssertionFailure() << "centre " << center.message();
    testing::AssertionResult extent = Near(actual.m_Extent, expected.m_Extent, tolerance);
    if (!extent)
        return testing::AssertionFailure() << "extent " << extent.message();
    return testing::AssertionSuccess();
}
