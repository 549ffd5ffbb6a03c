/*
 * Keeps what a camera draws into, either one render texture or a set of surfaces, in step with the
 * render manager and with render textures that go away. The setters lead into
 * SetTargetBuffersImpl, which stores the target and then files the camera anew in the manager or
 * tells the running camera stack. The release functions walk the cameras and reset those whose
 * target matches. The rest stores native callbacks by kind and runs them when a loop event maps to
 * that kind.
 */
#include "Runtime/Camera/CameraTargets.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>

bool Camera::IsActiveAndEnabled() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return GetEnabled() && gameObject != nullptr && gameObject->IsActive();
}

void Camera::SetTargetBuffersImpl(RenderTexture* target, int count, RenderSurface* const* colors, RenderSurface* depth,
                                  RenderTexture* const* colorTextures)
{
    count = std::clamp(count, 0, 8);
    const int32_t targetID = target != nullptr ? target->GetInstanceID() : 0;
    // The same texture counts as no change whatever its surfaces are. Without a texture, the
    // count, the depth surface and each color surface must match for the call to return early.
    if (targetID == m_TargetTexture.GetInstanceID())
    {
        if (target != nullptr)
            return;
        bool same = count == m_TargetColorBufferCount && depth == m_TargetDepthBuffer;
        for (int i = 0; same && i < count; ++i)
            same = colors[i] == m_TargetColorBuffers[i];
        if (same)
            return;
    }

    // The manager state and hadNoTarget have to be read here, before the fields below are
    // overwritten, because the choice at the end compares before and after.
    RenderManager* manager = GetRenderManager();
    const bool registered = manager != nullptr && IsAddedToManager();
    const bool wasCurrent = registered && manager->GetCurrentCamera() == static_cast<RenderManagerCamera*>(this);
    const bool hadNoTarget = m_TargetTexture.GetInstanceID() == 0 && m_TargetColorTextures[0] == nullptr;

    m_TargetTexture.SetInstanceID(targetID);
    m_CurrentTargetTexture = target;
    for (int i = 0; i < 8; ++i)
    {
        // Slots from count up are cleared, so nothing of a longer earlier set stays: going from 4
        // surfaces to 1 nulls slots 1 to 3.
        m_TargetColorBuffers[i] = i < count ? colors[i] : nullptr;
        m_TargetColorTextures[i] = i < count && colorTextures != nullptr ? colorTextures[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;

    if (m_ImplicitAspect)
        ResetAspect();

    if (!registered)
        return;
    const bool hasNoTarget = targetID == 0 && m_TargetColorTextures[0] == nullptr;
    // Only a camera that is current, in the middle of its render and has a target both before and
    // after keeps its place; the running stack state is then told the new texture. A camera set up
    // through SetTargetBuffers has no target ID and counts as having a target through its first
    // color texture.
    if (!wasCurrent || !m_IsRendering || hadNoTarget || hasNoTarget)
    {
        // Re-sorts it into the list of cameras with or without a target.
        manager->RemoveCamera(this);
        manager->AddCamera(this);
    }
    else if (CameraStackRenderingState* state = GetCurrentCameraStackState())
        state->SetKeyTargetTexture(target);
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    m_ExplicitTargetBuffers = false;
    if (texture == nullptr)
    {
        // One null color surface with a count of 1 is the no-target state; OnTargetSurfaceReleased
        // resets the buffers to the same values.
        RenderSurface* color = nullptr;
        SetTargetBuffersImpl(nullptr, 1, &color, nullptr, nullptr);
        return;
    }
    if (!texture->IsCreated())
        texture->Create();
    RenderSurface* color = texture->GetColorSurface();
    RenderTexture* owner = texture;
    SetTargetBuffersImpl(texture, 1, &color, texture->GetDepthSurface(), &owner);
}

void Camera::SetTargetTextureForRender(RenderTexture* texture)
{
    SetTargetTexture(texture);
    m_ExplicitTargetBuffers = false;
}

void Camera::SetTargetBuffers(RenderSurface* color, RenderSurface* depth)
{
    // When an owner is found, it becomes the first color texture, which is what marks the camera
    // as having a target while no target texture is set.
    RenderTexture* owner = RenderTexture::FindBySurface(color);
    SetTargetBuffersImpl(nullptr, 1, &color, depth, &owner);
    m_ExplicitTargetBuffers = color != nullptr || depth != nullptr;
}

void ReleaseCameraTargetSurface(RenderSurface* surface, RenderTexture* owner)
{
    // A null surface would match the null depth buffer of cameras without one and reset them.
    if (surface == nullptr)
        return;
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    for (Camera* camera : Camera::GetAllCameras())
        camera->OnTargetSurfaceReleased(surface, ownerID);
}

void Camera::OnTargetSurfaceReleased(RenderSurface* surface, int32_t ownerID)
{
    // An ownerID of 0 means no owner and must not match a camera whose target ID is 0.
    const bool matchesTarget = ownerID != 0 && ownerID == m_TargetTexture.GetInstanceID();
    const bool matchesCache =
        m_CurrentTargetTexture != nullptr && ownerID != 0 && m_CurrentTargetTexture->GetInstanceID() == ownerID;
    const bool matchesColor = std::find(m_TargetColorBuffers, m_TargetColorBuffers + m_TargetColorBufferCount,
                                        surface) != m_TargetColorBuffers + m_TargetColorBufferCount;
    const bool matchesDepth = surface == m_TargetDepthBuffer;
    if (matchesDepth || matchesTarget || matchesColor)
    {
        std::fill(m_TargetColorBuffers, m_TargetColorBuffers + 8, nullptr);
        std::fill(m_TargetColorTextures, m_TargetColorTextures + 8, nullptr);
        m_TargetDepthBuffer = nullptr;
        m_TargetColorBufferCount = 1;
        m_ExplicitTargetBuffers = false;
    }
    if (matchesCache)
        m_CurrentTargetTexture = nullptr;
    // Only for surfaces set without a target texture; ReleaseCameraTargetTexture reports the other
    // case. The matches were computed above, before the reset cleared the fields they compare.
    if ((matchesColor || matchesDepth) && m_TargetTexture.GetInstanceID() == 0 && IsActiveAndEnabled())
        LogReport(kLogModeError,
                  "Releasing render texture whose render buffer is set as Camera's target buffer with "
                  "Camera.SetTargetBuffers!",
                  GetInstanceID());
}

void ReleaseCameraTargetTexture(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const int32_t id = texture->GetInstanceID();
    for (Camera* camera : Camera::GetAllCameras())
    {
        // The texture a render is drawing into is no longer there to draw into.
        if (camera->GetCurrentTargetTexture() == texture)
            camera->SetCurrentTargetTexture(nullptr);
        if (camera->GetTargetTextureInstanceID() != id)
            continue;
        camera->SetTargetTexture(nullptr);
        if (camera->IsActiveAndEnabled())
            LogReport(kLogModeError, "Releasing render texture that is set as Camera.targetTexture!",
                      camera->GetInstanceID());
    }
}

void Camera::OnRenderTextureDestroyed(RenderTexture* texture)
{
    ReleaseCameraTargetTexture(texture);
}

void Camera::AddRenderEventCallback(int kind, RenderEventCallback callback, void* userData)
{
    // Duplicates are kept, so a callback added twice runs twice, and RemoveRenderEventCallback
    // drops both at once.
    if (callback != nullptr)
        m_RenderCallbacks.push_back(RenderEventEntry{kind, callback, userData});
}

void Camera::RemoveRenderEventCallback(int kind, RenderEventCallback callback, void* userData)
{
    m_RenderCallbacks.erase(std::remove_if(m_RenderCallbacks.begin(), m_RenderCallbacks.end(),
                                           [&](const RenderEventEntry& e) {
                                               return e.kind == kind && e.callback == callback &&
                                                      e.userData == userData;
                                           }),
                            m_RenderCallbacks.end());
}

void Camera::InvokeRenderEventCallbacks(int kind)
{
    // By index: a callback may add another.
    for (size_t i = 0; i < m_RenderCallbacks.size(); ++i)
    {
        // Copied, because a callback that adds another can reallocate the vector and leave a
        // reference dangling.
        const RenderEventEntry entry = m_RenderCallbacks[i];
        if (entry.kind == kind)
            entry.callback(*this, entry.userData);
    }
}

Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader.Resolve();
}

bool Matrix3x3HasOffDiagonal(const Matrix4x4f& m)
{
    // The test is exact, with no tolerance: a scale of (2, 3, 1) gives false, and a single entry
    // of 0.0001 off the diagonal gives true.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && m.Get(row, column) != 0.0f)
                return true;
    return false;
}

void InvokeCameraRenderEventForLoopEvent(Camera& camera, int event)
{
    // The native callbacks' kinds of the loop events that have them.
    switch (event)
    {
    case 16:
        camera.InvokeRenderEventCallbacks(0);
        break;
    case 10:
        camera.InvokeRenderEventCallbacks(1);
        break;
    case 17:
        camera.InvokeRenderEventCallbacks(2);
        break;
    default:
        break;
    }
}
