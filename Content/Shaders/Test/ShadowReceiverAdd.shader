# Opaque test objects lit by additional pixel lights: a quarter of their
# colour in the base pass, three quarters more from each light where its
# shadow map holds no nearer caster; with a shadow-caster pass of their own.
shader Test/ShadowReceiverAdd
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
    program ShadowReceiverAdd.glsl
  pass
    tag LightMode ShadowCaster
    cull off
    zwrite on
    ztest lequal
    program DepthCaster.glsl
