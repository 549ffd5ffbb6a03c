# Deferred lighting. Pass 0 lights one point or spot light over the
# G-buffer: each pixel's view ray (from the volume, or the quad's normals
# when _LightAsQuad is 1) scaled by the camera depth texture's linear depth
# gives its position; the albedo (target 0) and normal (target 2) lit by
# _LightColor with the range attenuation of _LightTextureB0 at _LightPos
# and the screen-space shadow mask _ShadowMapTexture (white without
# shadows); cookies (_LightTexture0) wait for the light-type variants. The
# light pass sets the blend, stencil, depth and culling itself. Pass 1 is
# the final pass: the lighting target copied to the camera's target.
shader Hidden/Internal-DeferredShading
property _LightTexture0 texture white 2
property _LightTextureB0 texture white 2
property _ShadowMapTexture texture white 2
property _LightBuffer texture black 2
property _SrcBlend float 1
property _DstBlend float 1
subshader
  pass
    zwrite off
    blend one one
    texture _CameraDepthTexture 0
    texture _CameraGBufferTexture0 1
    texture _CameraGBufferTexture2 2
    texture _LightTextureB0 3
    texture _ShadowMapTexture 4
    program Internal-DeferredShading.glsl
  pass
    cull off
    zwrite off
    ztest always
    texture _LightBuffer 0
    program Internal-DeferredShading-Final.glsl
