# Deferred reflections. Pass 0 draws one reflection source over the G-buffer:
# each pixel's position (from the view ray and the camera depth texture),
# its world normal (target 2) and specular colour (target 1) give the
# reflected direction, looked up in corva_SpecCube0 (box-projected when its
# probe position's w is 1) and decoded; alpha fades the probe out over its
# blend distance past its box (1 inside, and always for the default
# reflection's unbounded box). The blend is fixed at SrcAlpha/OneMinusSrcAlpha,
# which is One/Zero for the default reflection's alpha of 1. Pass 1 adds the
# reflections target into the lighting target.
shader Hidden/Internal-DeferredReflections
property _SrcBlend float 1
property _DstBlend float 0
subshader
  pass
    zwrite off
    blend srcalpha oneminussrcalpha
    texture _CameraDepthTexture 0
    texture _CameraGBufferTexture1 1
    texture _CameraGBufferTexture2 2
    texture corva_SpecCube0 3
    program Internal-DeferredReflections.glsl
  pass
    cull off
    zwrite off
    ztest always
    blend one one
    texture _CameraReflectionsTexture 0
    program Internal-DeferredReflections-Composite.glsl
