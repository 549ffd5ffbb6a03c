/*
 * Gives storage to the property ids the render loops share and registers their names during static
 * initialisation. Two parallel tables pair each id's address with its name, and a file-local
 * object walks them once, calling Init for each pair. GetAll hands out the same address table, so
 * its order is also the order callers see.
 */
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"

namespace renderloopnames
{
FastPropertyName kLightPos;
FastPropertyName kLightDir;
FastPropertyName kLightColor;
FastPropertyName kLightTexture0;
FastPropertyName kLightBuffer;
FastPropertyName kLightAsQuad;
FastPropertyName kStencilNonBackground;
FastPropertyName kShadowMapTexture;
FastPropertyName kCameraDepthTexture;
FastPropertyName kCameraNormalsTexture;
FastPropertyName kLastCameraDepthTexture;
FastPropertyName kLastCameraNormalsTexture;
FastPropertyName kCameraReflectionsTexture;
FastPropertyName kCameraGBufferTexture[5];
FastPropertyName kSrcBlend;
FastPropertyName kDstBlend;
FastPropertyName kHasLastPositionData;
FastPropertyName kForceNoMotion;
FastPropertyName kPreviousM;
FastPropertyName kPreviousVP;
FastPropertyName kNonJitteredVP;
FastPropertyName kMotionVectorDepthBias;
FastPropertyName kCameraMotionVectorsTexture;

namespace
{
// Entry i must belong to entry i of s_Names, since only the position joins them. The G-buffer
// array takes five slots, 13 to 17, so kSrcBlend sits at 18 in both tables.
const FastPropertyName* const s_All[kCount] = {
    &kLightPos,
    &kLightDir,
    &kLightColor,
    &kLightTexture0,
    &kLightBuffer,
    &kLightAsQuad,
    &kStencilNonBackground,
    &kShadowMapTexture,
    &kCameraDepthTexture,
    &kCameraNormalsTexture,
    &kLastCameraDepthTexture,
    &kLastCameraNormalsTexture,
    &kCameraReflectionsTexture,
    &kCameraGBufferTexture[0],
    &kCameraGBufferTexture[1],
    &kCameraGBufferTexture[2],
    &kCameraGBufferTexture[3],
    &kCameraGBufferTexture[4],
    &kSrcBlend,
    &kDstBlend,
    &kHasLastPositionData,
    &kForceNoMotion,
    &kPreviousM,
    &kPreviousVP,
    &kNonJitteredVP,
    &kMotionVectorDepthBias,
    &kCameraMotionVectorsTexture,
};

const char* const s_Names[kCount] = {
    "_LightPos",
    "_LightDir",
    "_LightColor",
    "_LightTexture0",
    "_LightBuffer",
    "_LightAsQuad",
    "_StencilNonBackground",
    "_ShadowMapTexture",
    "_CameraDepthTexture",
    "_CameraNormalsTexture",
    "_LastCameraDepthTexture",
    "_LastCameraNormalsTexture",
    "_CameraReflectionsTexture",
    "_CameraGBufferTexture0",
    "_CameraGBufferTexture1",
    "_CameraGBufferTexture2",
    "_CameraGBufferTexture3",
    "_CameraGBufferTexture4",
    "_SrcBlend",
    "_DstBlend",
    "_HasLastPositionData",
    "_ForceNoMotion",
    "_PreviousM",
    "_PreviousVP",
    "_NonJitteredVP",
    "_MotionVectorDepthBias",
    "_CameraMotionVectorsTexture",
};

// Before start-up Init queues the request; the registry writes the ids when it starts.
struct Registration
{
    // Objects in one source file are initialised in definition order, so the ids above are
    // constructed before this runs; keep s_Registration below them.
    Registration()
    {
        // Raising kCount without extending s_All still compiles but leaves null at its end, which
        // this loop would dereference.
        for (int i = 0; i < kCount; ++i)
            const_cast<FastPropertyName*>(s_All[i])->Init(s_Names[i]);
    }
} s_Registration;
} // namespace

const FastPropertyName* const* GetAll()
{
    return s_All;
}
} // namespace renderloopnames
