// A camera that moves maps world points from where it now is: its cached
// view and clip matrices are dropped when its transform or an ancestor's
// changes, whichever way the camera came to be on its object.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
class CameraMovedTest : public CameraTest
{
public:
    using CameraTest::Make;
    using CameraTest::MakeCamera;
};

struct MovedCase
{
    const char* what;
    // Makes the camera and returns the transform the case moves.
    std::function<Transform&(CameraMovedTest&, Camera*&)> make;
};

// An orthographic camera of size 5 on a 1000 x 500 screen: 10 units high,
// 20 wide, so one unit is 50 pixels; unturned it looks down +z.
void Shape(Camera& camera)
{
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
}

const MovedCase kMoved[] = {
    {"the camera's own transform",
     [](CameraMovedTest& test, Camera*& camera) -> Transform&
     {
         camera = &test.MakeCamera();
         return *camera->GetTransformPtr();
     }},
    {"the rig the camera hangs from",
     [](CameraMovedTest& test, Camera*& camera) -> Transform&
     {
         GameObject& rig = test.Make("rig");
         camera = &test.MakeCamera();
         camera->GetTransformPtr()->SetParent(rig.GetTransformPtr());
         return *rig.GetTransformPtr();
     }},
    {"the rig of a camera added to its object after it was parented",
     [](CameraMovedTest& test, Camera*& camera) -> Transform&
     {
         GameObject& rig = test.Make("rig");
         GameObject& holder = test.Make("holder");
         holder.GetTransformPtr()->SetParent(rig.GetTransformPtr());
         AddComponent(holder, &TypeRecords::Camera);
         camera = holder.QueryComponent<Camera>();
         return *rig.GetTransformPtr();
     }},
    {"a camera added to the moving object itself, after it was made",
     [](CameraMovedTest& test, Camera*& camera) -> Transform&
     {
         GameObject& rig = test.Make("rig");
         // The camera's matrices are asked for before it moves.
         AddComponent(rig, &TypeRecords::Camera);
         camera = rig.QueryComponent<Camera>();
         return *rig.GetTransformPtr();
     }},
};

TEST_F(CameraMovedTest, WorldToScreenPointFollowsTheCameraAtOnceAndAfterwards)
{
    for (const MovedCase& c : kMoved)
    {
        SCOPED_TRACE(c.what);
        Camera* camera = nullptr;
        Transform& moved = c.make(*this, camera);
        ASSERT_NE(nullptr, camera);
        Shape(*camera);
        const Vector3f point(2.0f, 1.0f, 10.0f);
        // Asked once where it stands: its matrices are cached.
        ASSERT_TRUE(Near(camera->WorldToScreenPoint(point), Vector3f(600.0f, 300.0f, 10.0f), 1e-3f));
        ASSERT_TRUE(Near(camera->ScreenToWorldPoint(Vector3f(600.0f, 300.0f, 10.0f)), point, 1e-3f));

        moved.SetPosition(Vector3f(4.0f, -2.0f, 0.0f));
        // The point now lies 2 units left of and 3 above the camera.
        const Vector3f expected(500.0f - 100.0f, 250.0f + 150.0f, 10.0f);
        EXPECT_TRUE(Near(camera->WorldToScreenPoint(point), expected, 1e-3f)) << "right after the move";
        EXPECT_TRUE(Near(camera->WorldToScreenPoint(point), expected, 1e-3f)) << "asked again";
        EXPECT_TRUE(Near(camera->ScreenToWorldPoint(expected), point, 1e-3f));

        // A quarter turn about the view axis: the camera's right is world +y.
        moved.SetRotation(Quaternionf(0.0f, 0.0f, 0.70710678f, 0.70710678f));
        const Vector3f camPos = camera->GetTransformPtr()->GetPosition();
        const Vector3f offset = point - camPos;
        const Vector3f turned(500.0f + offset.y * 50.0f, 250.0f - offset.x * 50.0f, 10.0f);
        EXPECT_TRUE(Near(camera->WorldToScreenPoint(point), turned, 1e-2f)) << "after the turn";
    }
}
} // namespace
