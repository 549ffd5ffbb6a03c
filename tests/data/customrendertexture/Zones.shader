# An update shader of the tests: each zone's quad from the centre and size
# arrays, in the material's colour.
shader Test/CustomRenderTextureZones
subshader
  pass
    cull off
    zwrite off
    ztest always
    program Zones.glsl
