# Reflection probes' blurred mip chain: each level from the one below it,
# a 3 x 3 tent of taps over the face around the direction, _Radius texels
# of _Texel (the written level's texel size) apart, scaled by _Scale.
shader Hidden/CubeBlur
property _MainTex texture grey 4
property _Level float 0
property _Texel float 0
property _Scale float 1
property _Radius float 3
subshader
  pass
    cull off
    zwrite off
    ztest always
    texture _MainTex 0
    program CubeBlur.glsl
