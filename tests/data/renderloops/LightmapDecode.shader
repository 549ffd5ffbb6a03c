# Opaque meshes coloured by the lightmap decode values the render loop sets:
# red the baked scale over 10, green the baked fourth value, blue the
# realtime exponent.
shader Test/LightmapDecode
subshader
  tag Queue Geometry
  pass
    cull off
    zwrite on
    ztest lequal
    program LightmapDecode.glsl
