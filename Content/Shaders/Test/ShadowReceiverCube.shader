# Opaque test objects lit by additional point lights: a quarter of their
# colour in the base pass, three quarters more where the light's cube map,
# which holds the casters' distances packed into colour, has no nearer one.
shader Test/ShadowReceiverCube
property _Color color 1 1 1 1
subshader
  tag Queue Geometry
  tag RenderType Opaque
  pass
    tag LightMode ForwardBase
    cull off
    zwrite on
    ztest lequal
    program ShadowAmbient.glsl
  pass
    tag LightMode ForwardAdd
    tag ShadowSupport true
    cull off
    zwrite off
    ztest lequal
    blend one one
    texture _ShadowMapTexture 0
    program ShadowReceiverCube.glsl
  pass
    tag LightMode ShadowCaster
    cull off
    zwrite on
    ztest lequal
    program ShadowCasterCube.glsl
