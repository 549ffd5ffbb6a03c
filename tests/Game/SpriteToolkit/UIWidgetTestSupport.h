#pragma once

// Controls over the UI scene: a control added to an item's object before it
// wakes, objects placed in the world, and the transform values tests read.

#include "Managed/CorvaEngine/Transform.h"
#include "tests/Game/SpriteToolkit/UITestSupport.h"

namespace SpriteToolkitTests
{
class UIWidgetTest : public UISceneTest
{
protected:
    // T on item's object, woken with uiItem set when the object activates.
    template <class T> T* Control(PixUIItem* item)
    {
        GameObject* gameObject = NativeOf(item);
        const bool active = gameObject->IsActive();
        gameObject->SetActive(false);
        T* control = Script<T>(*gameObject);
        control->uiItem = item;
        gameObject->SetActive(active);
        return control;
    }
    // T on a new inactive object named name.
    template <class T> T* Component(const char* name, GameObject** holder = nullptr)
    {
        GameObject* gameObject = MakeObject(name, false);
        if (holder != nullptr)
            *holder = gameObject;
        return Script<T>(*gameObject);
    }
    static void Activate(CorvaEngine::Component* component) { NativeOf(component)->SetActive(true); }
    static void Deactivate(CorvaEngine::Component* component) { NativeOf(component)->SetActive(false); }

    static CorvaEngine::Transform* TransformOf(CorvaEngine::Component* component)
    {
        CorvaEngine::Transform* transform = nullptr;
        Guarded([&] { transform = component->get_transform(); });
        return transform;
    }
    static CorvaEngine::Transform* TransformOf(GameObject* gameObject)
    {
        CorvaEngine::Transform* transform = nullptr;
        Guarded([&] { transform = Managed(gameObject)->get_transform(); });
        return transform;
    }
    template <class Holder> static Vector3 WorldPosition(Holder* holder)
    {
        Vector3 at;
        Guarded([&] { at = TransformOf(holder)->get_position(); });
        return at;
    }
    template <class Holder> static Vector3 LocalPosition(Holder* holder)
    {
        Vector3 at;
        Guarded([&] { at = TransformOf(holder)->get_localPosition(); });
        return at;
    }
    template <class Holder> static Vector3 LocalScale(Holder* holder)
    {
        Vector3 at;
        Guarded([&] { at = TransformOf(holder)->get_localScale(); });
        return at;
    }
    template <class Holder> static void PlaceAt(Holder* holder, Vector3 world)
    {
        Guarded([&] { TransformOf(holder)->set_position(world); });
    }

    // The touch of finger 1 going down, moving and going up at world points.
    void DownAt(float x, float y) { Touches().Down(1, Pixel(x, y).x, Pixel(x, y).y); }
    void MoveTo(float x, float y) { Touches().Move(1, Pixel(x, y).x, Pixel(x, y).y); }
    void UpAt(float x, float y) { Touches().Up(1, Pixel(x, y).x, Pixel(x, y).y); }
};

// Each component within 1e-4.
inline testing::AssertionResult Vec3Near(Vector3 actual, float x, float y, float z)
{
    if (std::fabs(actual.x - x) <= 1e-4f && std::fabs(actual.y - y) <= 1e-4f && std::fabs(actual.z - z) <= 1e-4f)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << x
                                       << ", " << y << ", " << z << ")";
}
#define EXPECT_VEC3_NEAR(actual, ex, ey, ez) EXPECT_TRUE(Vec3Near((actual), (ex), (ey), (ez)))
} // namespace SpriteToolkitTests
