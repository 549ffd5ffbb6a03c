# Opaque test objects lit by the main directional light: their colour,
# darkened where the light's shadow map says a caster is in front; with a
# shadow-caster pass of their own.
shader Test/ShadowReceiver
property _Color color 1 1 1 1
subshader
  tag Queue Geometry
  tag RenderType Opaque
  pass
    tag LightMode ForwardBase
    cull off
    zwrite on
    ztest lequal
    texture _ShadowMapTexture 0
    program ShadowReceiver.glsl
  pass
    tag LightMode ShadowCaster
    cull off
    zwrite on
    ztest lequal
    program DepthCaster.glsl
