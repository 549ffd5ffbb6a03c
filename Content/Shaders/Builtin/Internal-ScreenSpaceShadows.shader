# The screen-space shadow collector: per pixel the camera depth texture's
# point taken into world space along the far-plane ray of texture
# coordinate 1, into the light's cascade by the view depth and compared with
# the cascaded shadow map's depth; the mask's red is 1 lit and the light's
# shadow strength where shadowed. The "ShadowmapFilter" tag picks the
# subshader: the soft ones filter over 3 x 3 texels.
shader Hidden/Internal-ScreenSpaceShadows
property _ShadowMapTexture texture white 2
subshader
  pass
    cull off
    zwrite off
    ztest always
    texture _ShadowMapTexture 0
    texture _CameraDepthTexture 1
    program Internal-ScreenSpaceShadows.glsl
subshader
  tag ShadowmapFilter PCF_SOFT
  pass
    cull off
    zwrite off
    ztest always
    texture _ShadowMapTexture 0
    texture _CameraDepthTexture 1
    program Internal-ScreenSpaceShadows-Soft.glsl
subshader
  tag ShadowmapFilter PCF_SOFT_FORCE_INV_PROJECTION_IN_PS
  pass
    cull off
    zwrite off
    ztest always
    texture _ShadowMapTexture 0
    texture _CameraDepthTexture 1
    program Internal-ScreenSpaceShadows-Soft.glsl
subshader
  tag ShadowmapFilter HardShadow_FORCE_INV_PROJECTION_IN_PS
  pass
    cull off
    zwrite off
    ztest always
    texture _ShadowMapTexture 0
    texture _CameraDepthTexture 1
    program Internal-ScreenSpaceShadows.glsl
