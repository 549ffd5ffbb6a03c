# A double-buffered update shader of the tests: the texture's previous
# content plus the material's colour.
shader Test/CustomRenderTextureAccumulate
subshader
  pass
    cull off
    zwrite off
    ztest always
    texture _SelfTexture2D 0
    program Accumulate.glsl
