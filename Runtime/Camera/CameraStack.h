#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/StereoRenderTexture.h"

#include <cstdint>
#include <vector>

class Camera;
struct RenderSurface;

// What groups neighbouring cameras into one stack: cameras with equal keys
// draw into the same target.
struct CameraStackKey
{
    Rectf viewport;
    RenderTexture* targetTexture = nullptr;
    RenderSurface* colors[8] = {};
    RenderSurface* depth = nullptr;
    int32_t targetDisplay = 0;
    // Colour surfaces set that are not the back buffer's; not compared.
    int32_t colorCount = 0;

    bool operator==(const CameraStackKey& other) const;
    bool operator!=(const CameraStackKey& other) const { return !(*this == other); }
};

// A run of neighbouring cameras (in depth order) with equal keys.
struct CameraStack
{
    CameraStack();

    CameraStackKey key;
    // Instance IDs in rendering order.
    dynamic_array<int32_t> cameras;
    bool requiresIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool hasCommandBuffers = false;
};

enum CameraStackTargetType
{
    // The stack's intermediate texture; the last camera's effects end in the real target.
    kCameraStackTargetIntermediate = 0,
    kCameraStackTargetDirect = 1,
    kCameraStackTargetBackBuffer = 2,
};

// Built-in temporary texture types a stack keeps (type 1 is the active target).
constexpr int kBuiltinTemporaryTypeCount = 20;
constexpr int kBuiltinTemporaryCurrentActive = 1;

// The state of one stack while it renders: its target decision and the
// temporary built-in textures the render loops ask for. Lives for one stack
// of one frame; ReleaseTemporaries empties it.
class CameraStackRenderingState
{
public:
    CameraStackRenderingState();
    ~CameraStackRenderingState();
    CameraStackRenderingState(const CameraStackRenderingState&) = delete;
    CameraStackRenderingState& operator=(const CameraStackRenderingState&) = delete;

    void InitFromStack(const CameraStack& stack);
    void InitForSingleCamera(Camera& camera);

    int32_t GetTargetType() const { return m_TargetType; }
    // The description the intermediate texture is allocated from.
    RenderTextureDesc GetIntermediateDesc() const;
    // Allocated on first use; null when the pool has none.
    RenderTexture* GetIntermediateTexture();
    // The source (intermediate) or destination of the current camera's effects.
    RenderTexture* GetImageEffectTexture(bool intermediate);
    RenderTexture* GetFinalTargetTexture() const;
    RenderTexture* GetBuiltinTemporaryRT(int type, int width, int height, int depthFormat, int colorFormat,
                                         uint32_t flags, int readWrite, int antiAliasing);
    // The slot of a type, null when empty or out of range.
    RenderTexture* GetBuiltinTexture(int type) const;
    void ReleaseTemporaries();

    bool IsLastCamera(const Camera* camera) const { return camera != nullptr && camera == lastCamera; }
    // A destroyed render texture must not stay the key's target.
    void SetKeyTargetTexture(RenderTexture* texture) { key.targetTexture = texture; }

    Camera* currentCamera = nullptr;
    Camera* firstCamera = nullptr;
    Camera* lastCamera = nullptr;
    CameraStackKey key;
    bool requiresIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool hasCommandBuffers = false;

private:
    void ComputeTargetType();

    RenderTexture* m_Builtin[kBuiltinTemporaryTypeCount] = {};
    StereoRenderTexture m_Intermediate;
    int32_t m_TargetType = kCameraStackTargetBackBuffer;
};

// The render manager's current stack state, or null.
CameraStackRenderingState* GetCurrentCameraStackState();

// Active, enabled cameras of a depth-ordered list, split at every change of
// key between neighbours.
void BuildCameraStacks(const dynamic_array<Camera*>& cameras, std::vector<CameraStack>& out);

int32_t ChooseStackColorFormat(bool hdr, bool deferred, bool allowAlphaless);
// 1 to 8: the quality level's anti-aliasing when the device can multisample.
int32_t GetStackMSAASampleCount();

// Makes a stack of one camera current for the scope (a camera rendering on
// its own), restoring the previous camera and stack at its end.
class SingleCameraStackScope
{
public:
    explicit SingleCameraStackScope(Camera& camera);
    ~SingleCameraStackScope();
    SingleCameraStackScope(const SingleCameraStackScope&) = delete;
    SingleCameraStackScope& operator=(const SingleCameraStackScope&) = delete;

    CameraStackRenderingState& GetState() { return m_State; }

private:
    RenderManagerCamera* m_SavedCamera = nullptr;
    CameraStackState* m_SavedStack = nullptr;
    CameraStackRenderingState m_State;
    CameraStackState m_Stack;
};

// Plugs the stacks into the render manager and the render-texture hooks.
void InstallCameraStackOperations();
