# Legacy deferred lighting: one point or spot light over the normals-and-
# specular texture, as the deferred shading light pass lights the G-buffer
# but without a colour of its own (the final pass multiplies). Pass 0 (LDR)
# multiplies the white-cleared light buffer by 2^-light, so the buffer holds
# 2^-(sum of the lights); pass 1 (HDR) adds the light into a black buffer.
shader Hidden/Internal-PrePassLighting
property _LightTexture0 texture white 2
property _LightTextureB0 texture white 2
property _ShadowMapTexture texture white 2
subshader
  pass
    zwrite off
    blend dstcolor zero
    texture _CameraDepthTexture 0
    texture _CameraNormalsTexture 1
    texture _LightTextureB0 2
    texture _ShadowMapTexture 3
    define LIGHT_BUFFER_LDR
    program Internal-PrePassLighting.glsl
  pass
    zwrite off
    blend one one
    texture _CameraDepthTexture 0
    texture _CameraNormalsTexture 1
    texture _LightTextureB0 2
    texture _ShadowMapTexture 3
    program Internal-PrePassLighting.glsl
