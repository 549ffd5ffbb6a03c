/*
 * Finds what lies under the pointer once per pass and turns the difference from the pass before
 * into enter, over, exit, down, drag and up messages. A pass first fills one hit per slot by
 * walking the cameras, then hands each slot to SendEvents, which compares it with the slot's last
 * hit and its pressed hit. These two persist between passes and make up the whole state machine.
 * SetMouseMoved has to come before the pass it should affect, since the pass clears the flag at
 * its end.
 */
#include "Managed/CorvaEngine/SendMouseEvents.h"

#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/GUIElement.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Ray.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <cmath>
#include <limits>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::SendMouseEvents::HitInfo>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::SendMouseEvents::HitInfo>("", "HitInfo")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo SendMouseEvents::s_Class{
    Nakri::DescribeClass<SendMouseEvents>("CorvaEngine", "SendMouseEvents")};

bool SendMouseEvents::s_MouseUsed = false;
SendMouseEvents::HitInfo SendMouseEvents::s_LastHit[kSlotCount];
SendMouseEvents::HitInfo SendMouseEvents::s_MouseDownHit[kSlotCount];
SendMouseEvents::HitInfo SendMouseEvents::s_CurrentHit[kSlotCount];
// Reused from pass to pass and replaced only when the number of cameras changes.
Nakri::Array<Camera*>* SendMouseEvents::s_Cameras = nullptr;

namespace
{
// The message names as managed strings, made once: a steady frame allocates nothing.
struct MessageNames
{
    System::String* enter;
    System::String* over;
    System::String* exit;
    System::String* down;
    System::String* drag;
    System::String* up;
    System::String* upAsButton;
};
MessageNames s_Names{};

const MessageNames& Names()
{
    // The enter name doubles as the "all made" mark and is therefore set last: if an allocation
    // fails midway, it is still null and the next call starts over.
    if (s_Names.enter == nullptr)
    {
        s_Names.over = System::String::New(SendMouseEvents::kMouseOver);
        s_Names.exit = System::String::New(SendMouseEvents::kMouseExit);
        s_Names.down = System::String::New(SendMouseEvents::kMouseDown);
        s_Names.drag = System::String::New(SendMouseEvents::kMouseDrag);
        s_Names.up = System::String::New(SendMouseEvents::kMouseUp);
        s_Names.upAsButton = System::String::New(SendMouseEvents::kMouseUpAsButton);
        s_Names.enter = System::String::New(SendMouseEvents::kMouseEnter);
    }
    return s_Names;
}
} // namespace

SendMouseEvents::HitInfo::operator bool() const
{
    return CorvaEngine::Object::IsAlive(target) && CorvaEngine::Object::IsAlive(camera);
}

// Both parts must match: the same object seen through another camera counts as a different hit,
// and so gives an exit and an enter.
bool SendMouseEvents::HitInfo::Equals(const HitInfo& other) const
{
    return CorvaEngine::Object::CompareBaseObjects(target, other.target) &&
           CorvaEngine::Object::CompareBaseObjects(camera, other.camera);
}

void SendMouseEvents::HitInfo::SendMessage(System::String* name) const
{
    // An earlier message of the same pass may have destroyed the target.
    if (!CorvaEngine::Object::IsAlive(target))
        return;
    target->SendMessage(name, nullptr, SendMessageOptions::ReceiverOptional);
}

void SendMouseEvents::SetMouseMoved()
{
    s_MouseUsed = true;
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRTCameras)
{
    const Vector3 pointer = Input::get_mousePosition();
    const int32_t count = Camera::get_allCamerasCount();
    if (s_Cameras == nullptr || s_Cameras->GetLength() != count)
        s_Cameras = Nakri::Array<Camera*>::New(count);
    Camera::GetAllCameras(s_Cameras);
    // Emptied even when the pointer was used by the GUI. SendEvents then still runs with empty
    // hits, so objects hovered before get their exit message.
    for (HitInfo& hit : s_CurrentHit)
        hit = HitInfo();

    if (!s_MouseUsed)
    {
        for (int32_t i = 0; i < s_Cameras->GetLength(); ++i)
        {
            Camera* camera = (*s_Cameras)[i];
            if (!CorvaEngine::Object::IsAlive(camera))
                continue;
            if (skipRTCameras != 0 && CorvaEngine::Object::IsAlive(camera->get_targetTexture()))
                continue;
            if (!camera->get_pixelRect().Contains(pointer))
                continue;

            // A later camera with a live layer overrides this slot, emptying it on a miss; a
            // camera without one leaves it alone.
            GUILayer* layer = camera->GetComponent<GUILayer>();
            if (CorvaEngine::Object::IsAlive(layer))
            {
                GUIElement* element = layer->HitTest(pointer);
                if (CorvaEngine::Object::IsAlive(element))
                    s_CurrentHit[0] = HitInfo{element->get_gameObject(), camera};
                else
                    s_CurrentHit[0] = HitInfo();
            }
            // Skips only the raycasts; the GUI slot has been dealt with above.
            if (camera->get_eventMask() == 0)
                continue;

            const Ray ray = camera->ScreenPointToRay(pointer);
            const float dz = ray.get_direction().z;
            // Stretches the clip range along a slanted ray: planes at 0.3 and 1000 with dz = -0.5
            // give |999.7 / -0.5| = 1999.4. A dz near zero would blow up the division, so the ray
            // is unlimited then.
            const float distance = Mathf::Approximately(0.0f, dz)
                                       ? std::numeric_limits<float>::infinity()
                                       : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / dz);
            const int32_t mask = camera->get_cullingMask() & camera->get_eventMask();
            const CameraClearFlags clear = camera->get_clearFlags();
            // Such a camera paints over what earlier ones drew, so a miss also drops their hits.
            // With other clear modes the earlier picture stays visible and its hit stands.
            const bool erases = clear == CameraClearFlags::Skybox || clear == CameraClearFlags::SolidColor;

            if (GameObject* hit = Camera::RaycastTry(camera, ray, distance, mask))
                s_CurrentHit[1] = HitInfo{hit, camera};
            else if (erases)
                s_CurrentHit[1] = HitInfo();
            if (GameObject* hit = Camera::RaycastTry2D(camera, ray, distance, mask))
                s_CurrentHit[2] = HitInfo{hit, camera};
            else if (erases)
                s_CurrentHit[2] = HitInfo();
        }
    }
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        SendEvents(slot, s_CurrentHit[slot]);
    s_MouseUsed = false;
}

// Press state comes first, hover second. Example: pressed on A and released over B, A gets up but
// not up-as-button, then exit, and B gets enter and over.
void SendMouseEvents::SendEvents(int32_t slot, HitInfo hit)
{
    const MessageNames& names = Names();
    const bool pressed = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    HitInfo& down = s_MouseDownHit[slot];
    if (pressed)
    {
        if (hit)
        {
            down = hit;
            down.SendMessage(names.down);
        }
    }
    else if (held)
    {
        // Drag goes to the object that was pressed, wherever the pointer is now.
        if (down)
            down.SendMessage(names.drag);
    }
    else if (down)
    {
        // Sent before the plain up message; if its handler destroys the target, SendMessage drops
        // the second one.
        if (hit.Equals(down))
            down.SendMessage(names.upAsButton);
        down.SendMessage(names.up);
        down = HitInfo();
    }

    HitInfo& last = s_LastHit[slot];
    if (hit.Equals(last))
    {
        if (hit)
            hit.SendMessage(names.over);
    }
    else
    {
        // False if the object has died since the last pass, so no exit is sent to it.
        if (last)
            last.SendMessage(names.exit);
        if (hit)
        {
            hit.SendMessage(names.enter);
            hit.SendMessage(names.over);
        }
    }
    // Stored even when empty, so that coming back to the same object counts as a new enter.
    last = hit;
}

void SendMouseEvents::Register(Nakri::ImageBuilder& image)
{
    image.Class<SendMouseEvents>()
        .TypeAttributes(Nakri::kTypeSealed)
        .StaticField("s_MouseUsed", &s_MouseUsed, Nakri::kFieldPrivate)
        .StaticField("s_Cameras", &s_Cameras, Nakri::kFieldPrivate)
        .Method<&SendMouseEvents::SetMouseMoved>("SetMouseMoved", Nakri::kMethodPrivate)
        .Method<&SendMouseEvents::DoSendMouseEvents>("DoSendMouseEvents", Nakri::kMethodPrivate);
    // Registered as a nested type, which is why its description has an empty namespace.
    image.Class<HitInfo>()
        .NestedIn(&SendMouseEvents::s_Class)
        .Field("target", &HitInfo::target)
        .Field("camera", &HitInfo::camera);
}
} // namespace CorvaEngine
