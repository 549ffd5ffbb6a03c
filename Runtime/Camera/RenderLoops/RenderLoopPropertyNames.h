#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

// The shader properties the render loops set by name, registered when the
// property-name registry starts.
namespace renderloopnames
{
constexpr int kCount = 27;
extern FastPropertyName kLightPos;
extern FastPropertyName kLightDir;
extern FastPropertyName kLightColor;
extern FastPropertyName kLightTexture0;
extern FastPropertyName kLightBuffer;
extern FastPropertyName kLightAsQuad;
extern FastPropertyName kStencilNonBackground;
extern FastPropertyName kShadowMapTexture;
extern FastPropertyName kCameraDepthTexture;
extern FastPropertyName kCameraNormalsTexture;
extern FastPropertyName kLastCameraDepthTexture;
extern FastPropertyName kLastCameraNormalsTexture;
extern FastPropertyName kCameraReflectionsTexture;
extern FastPropertyName kCameraGBufferTexture[5];
extern FastPropertyName kSrcBlend;
extern FastPropertyName kDstBlend;
extern FastPropertyName kHasLastPositionData;
extern FastPropertyName kForceNoMotion;
extern FastPropertyName kPreviousM;
extern FastPropertyName kPreviousVP;
extern FastPropertyName kNonJitteredVP;
extern FastPropertyName kMotionVectorDepthBias;
extern FastPropertyName kCameraMotionVectorsTexture;
// Every one of them, in the order above.
const FastPropertyName* const* GetAll();
} // namespace renderloopnames
