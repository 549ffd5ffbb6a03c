# Reflection probes' blend of two cubemaps into a third, one face quad at a
# time: _TexA weighted by 1 - _value plus _TexB weighted by _value, both read
# at mip _Level.
shader Hidden/CubeBlend
property _TexA texture grey 4
property _TexB texture grey 4
property _value float 0
property _Level float 0
subshader
  pass
    cull off
    zwrite off
    ztest always
    texture _TexA 0
    texture _TexB 1
    program CubeBlend.glsl
