#pragma once

#include "Runtime/GI/RendererScene.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Renderer.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// A renderer that records the scene's notifications to it, with an enabled
// flag of its own; until the renderer components register themselves.
class TestRenderer : public Renderer
{
public:
    TestRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererTypeMesh) {}

    bool GetEnabled() const override { return enabled; }
    void BecameVisible() override { events->push_back(name + " visible"); }
    void BecameInvisible() override
    {
        events->push_back(name + " invisible");
        if (onInvisible)
            onInvisible();
    }

    bool enabled = true;
    std::string name;
    std::vector<std::string>* events = nullptr;
    std::function<void()> onInvisible;
};

// Game objects with one test renderer each, and a scene of the test's own.
class RendererSceneTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }

    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
    }

    TestRenderer& Make(const std::string& name, uint32_t layer = 0)
    {
        GameObject* gameObject = CreateGameObject(name.c_str(), nullptr);
        gameObject->SetLayer(layer);
        TestRenderer* renderer = static_cast<TestRenderer*>(
            Object::AllocateInstanceID(ProduceObject<TestRenderer>(kMemBaseObject, kCreateObjectDefault)));
        renderer->name = name;
        renderer->events = &events;
        // Out of every scene until the test adds it to one.
        renderer->enabled = false;
        gameObject->AddComponentInternal(renderer);
        renderer->enabled = true;
        m_GameObjects.push_back(gameObject);
        return *renderer;
    }

    // Adds the renderer the way renderer components do when enabled.
    TestRenderer& Enable(TestRenderer& renderer)
    {
        renderer.enabled = true;
        renderer.UpdateSceneRegistration(scene);
        return renderer;
    }
    void Disable(TestRenderer& renderer)
    {
        renderer.enabled = false;
        renderer.UpdateSceneRegistration(scene);
    }

    // Destroys the renderer's game object with the renderer.
    void DestroyWithGameObject(TestRenderer& renderer)
    {
        GameObject* gameObject = renderer.GetGameObjectPtr();
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), gameObject));
        DestroyObjectChecked(gameObject);
    }

    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }

    RendererScene scene;
    std::vector<std::string> events;

private:
    std::vector<GameObject*> m_GameObjects;
};
