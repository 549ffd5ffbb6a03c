#include "tests/Game/SpriteToolkit/UITestSupport.h"

#include "Managed/CorvaEngine/Time.h"

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixUIEventHandler;
using PixToolkit::PixUIFloatEventHandler;
using PixToolkit::PixUIItemEventHandler;
using PixToolkit::PixUITouchEventHandler;

std::string Describe(const PixUITouch& touch)
{
    return std::to_string(touch.phase) + "/" + std::to_string(touch.fingerId) + "@" +
           std::to_string(int(touch.position.x)) + "," + std::to_string(int(touch.position.y)) + " d" +
           std::to_string(int(touch.deltaPosition.x)) + "," + std::to_string(int(touch.deltaPosition.y));
}

class UIManagerTest : public UISceneTest
{
protected:
    // The manager's events recorded beside the items'.
    PixUIManager* RecordedManager()
    {
        PixUIManager* manager = Manager();
        manager->add_OnAnyPress(PixUIEventHandler::New(nullptr, [](System::Object*) { Record().push_back("any"); }));
        manager->add_OnAnyItemPressed(PixUIItemEventHandler::New(nullptr, [](System::Object*, PixUIItem* item)
                                                                 { Record().push_back("anyItem:" + NameOf(item)); }));
        manager->add_OnTouchBegan(PixUITouchEventHandler::New(nullptr, [](System::Object*, PixUITouch t)
                                                              { Record().push_back("began " + Describe(t)); }));
        manager->add_OnTouchMoved(PixUITouchEventHandler::New(nullptr, [](System::Object*, PixUITouch t)
                                                              { Record().push_back("moved " + Describe(t)); }));
        manager->add_OnTouchEnded(PixUITouchEventHandler::New(nullptr, [](System::Object*, PixUITouch t)
                                                              { Record().push_back("ended " + Describe(t)); }));
        return manager;
    }
    void Down(int64_t finger, Vector2 at) { Touches().Down(finger, at.x, at.y); }
    void Move(int64_t finger, Vector2 at) { Touches().Move(finger, at.x, at.y); }
    void Up(int64_t finger, Vector2 at) { Touches().Up(finger, at.x, at.y); }
    // The mouse parked at a pixel: a touch there that ends, then frames
    // without touches.
    void ParkMouse(Vector2 at)
    {
        Down(90, at);
        Frame();
        Up(90, at);
        Frame();
        Frame();
        TakeRecord();
    }
    static std::vector<std::string> Only(const std::vector<std::string>& record, const std::string& prefix)
    {
        std::vector<std::string> kept;
        for (const std::string& entry : record)
            if (entry.rfind(prefix, 0) == 0)
                kept.push_back(entry);
        return kept;
    }
};

TEST_F(UIManagerTest, InstanceIsFoundOrMadeAndASecondManagerRemovesItself)
{
    EXPECT_EQ(PixUIManager::get_InstanceIfExists(), nullptr);
    PixUIManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(NameOf(manager->get_gameObject()), PixUIManager::kGameObjectName);
    EXPECT_EQ(Manager(), manager);
    EXPECT_EQ(PixUIManager::get_InstanceIfExists(), manager);

    // A manager placed in the scene is found, not made again.
    PixUIManager::ResetStatics();
    EXPECT_EQ(Manager(), manager);

    PixUICamera* camera = NewUICamera("Legacy");
    Guarded([&] { camera->set_enabled(false); });
    GameObject* legacyHolder = MakeObject("LegacyCamera", false);
    AddComponent(*legacyHolder, &TypeRecords::Camera);
    GameObject* second = MakeObject("Second", false);
    auto* extra = Script<PixUIManager>(*second);
    extra->legacyCamera =
        static_cast<CorvaEngine::Camera*>(GetOrCreateScriptingWrapper(legacyHolder->QueryComponent<::Camera>()));
    extra->legacyRaycastMask = 1 << 5;
    second->SetActive(true);
    Frame();
    EXPECT_FALSE(CorvaEngine::Object::IsAlive(extra)) << "the second manager destroyed itself";
    EXPECT_EQ(Manager(), manager);
    PixUICamera* adopted = nullptr;
    Guarded([&] { adopted = Managed(legacyHolder)->GetComponent<PixUICamera>(); });
    ASSERT_TRUE(CorvaEngine::Object::IsAlive(adopted)) << "its legacy camera still became a UI camera";
    EXPECT_EQ(adopted->raycastMask, 1 << 5);
}

TEST_F(UIManagerTest, CamerasAreTriedByDepthAndTheFirstWithAColliderDecides)
{
    PixUICamera* low = NewUICamera("Low", 0.0f);
    PixUICamera* high = NewUICamera("High", 5.0f);
    Host(high).SetCullingMask(1u << 8);
    PixUIItem* item = NewItem("Button");
    GameObject* blocker = MakeObject("Blocker", false);
    blocker->SetLayer(8);
    static_cast<BoxCollider2D*>(AddComponent(*blocker, &TypeRecords::BoxCollider2D))->SetSize(Vector2f(2, 2));
    blocker->SetActive(true);
    low->raycastMask = ~(1 << 8);
    PixUIManager* manager = Manager();

    PixUIItem* hit = nullptr;
    Guarded(
        [&]
        {
            manager->SortCameras();
            ASSERT_EQ(manager->sortedCameras->Count(), 2);
            EXPECT_EQ((*manager->sortedCameras)[0], high);
            hit = manager->RaycastForItem(Pixel(0, 0));
        });
    EXPECT_EQ(hit, nullptr) << "the high camera's collider carries no item and ends the search";
    Guarded(
        [&]
        {
            high->SuspendRaycasts();
            manager->SortCameras();
            hit = manager->RaycastForItem(Pixel(0, 0));
        });
    EXPECT_EQ(hit, item);
    Guarded([&] { hit = manager->RaycastForItem(Vector2(-50.0f, 9000.0f)); });
    EXPECT_EQ(hit, nullptr) << "off the screen nothing is hit";

    // By registration order, not depth: the low camera came first.
    Guarded([&] { high->ResumeRaycasts(); });
    CorvaEngine::Camera* shown = nullptr;
    Guarded([&] { shown = manager->GetCameraForObject(Managed(blocker)); });
    EXPECT_EQ(shown, high->get_HostCamera()) << "the low camera does not test layer 8";
    low->raycastMask = -1;
    Guarded([&] { shown = manager->GetCameraForObject(Managed(blocker)); });
    EXPECT_EQ(shown, low->get_HostCamera());
    low->raycastMask = ~(1 << 8);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    high->raycastMask = 0;
    Guarded([&] { shown = manager->GetCameraForObject(Managed(blocker)); });
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"PixUIManager: no UI camera covers the layer of Blocker"});
}

TEST_F(UIManagerTest, A3DRayReachesFarMinusNearAndDeadCamerasAreDropped)
{
    PixUICamera* camera = NewUICamera("Perspective", 0.0f, PixUICamera::Physics3D, false);
    PixUIItem* item = NewItem("Box", 0, 0, nullptr, false);
    PixUIManager* manager = Manager();
    struct Case
    {
        float nearPlane, farPlane;
        bool hit;
    };
    // The box's face is 9 units in front of the camera; the ray starts on
    // the near plane, so it reaches as far as the far plane.
    for (const Case& c :
         {Case{0.3f, 20.0f, true}, Case{0.3f, 8.0f, false}, Case{5.0f, 12.0f, true}, Case{5.0f, 8.9f, false}})
    {
        Host(camera).SetNear(c.nearPlane);
        Host(camera).SetFar(c.farPlane);
        PixUIItem* hit = nullptr;
        Guarded(
            [&]
            {
                manager->SortCameras();
                hit = manager->RaycastForItem(Vector2(kWidth / 2, kHeight / 2));
            });
        EXPECT_EQ(hit, c.hit ? item : nullptr) << "near " << c.nearPlane << ", far " << c.farPlane;
    }

    // A camera the list holds that dies without its disable (never enabled,
    // registered by a script): the next sort drops it.
    GameObject* holder = MakeObject("Stray", false);
    AddComponent(*holder, &TypeRecords::Camera);
    auto* stray = Script<PixUICamera>(*holder);
    Guarded([&] { PixUIManager::RegisterCamera(stray); });
    ASSERT_EQ(PixUIManager::registeredCameras->Count(), 2);
    DestroyObjectChecked(holder);
    Guarded([&] { manager->SortCameras(); });
    ASSERT_EQ(PixUIManager::registeredCameras->Count(), 1);
    EXPECT_EQ((*PixUIManager::registeredCameras)[0], camera);
}
} // namespace
} // namespace SpriteToolkitTests
