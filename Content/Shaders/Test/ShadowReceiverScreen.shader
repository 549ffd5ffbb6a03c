# Opaque test objects lit by the main directional light whose shadows were
# collected on screen: their colour, a quarter as bright where the
# screen-space mask is dark; with a shadow-caster pass of their own.
shader Test/ShadowReceiverScreen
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
    program ShadowReceiverScreen.glsl
  pass
    tag LightMode ShadowCaster
    cull off
    zwrite on
    ztest lequal
    program DepthCaster.glsl
