# Opaque test objects of one colour with a shadow-caster pass of their own,
# so that depth textures get them without the built-in lit shaders.
shader Test/DepthCaster
property _Color color 1 1 1 1
subshader
  tag Queue Geometry
  tag RenderType Opaque
  pass
    cull off
    zwrite on
    ztest lequal
    program UnlitColor.glsl
  pass
    tag LightMode ShadowCaster
    cull off
    zwrite on
    ztest lequal
    program DepthCaster.glsl
