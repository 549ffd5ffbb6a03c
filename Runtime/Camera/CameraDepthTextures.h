#pragma once

class Camera;
class CameraCullingResult;
class Shader;

// The passes that draw a camera's visible opaque nodes into its depth
// texture and its depth-and-normals texture, supplied by the render loops;
// while one is missing its texture is made and cleared but nothing is drawn.
struct CameraDepthPassHooks
{
    void (*depthPass)(Camera& camera, CameraCullingResult& results, Shader* replacementShader) = nullptr;
    void (*depthNormalsPass)(Camera& camera, CameraCullingResult& results, Shader* shader,
                             const char* replacementTag) = nullptr;
};
void SetCameraDepthPassHooks(const CameraDepthPassHooks& hooks);
