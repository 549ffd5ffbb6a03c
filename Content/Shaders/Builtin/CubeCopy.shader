# Reflection probes' copy of one cube face level: _MainTex read at mip _Level.
shader Hidden/CubeCopy
property _MainTex texture grey 4
property _Level float 0
subshader
  pass
    cull off
    zwrite off
    ztest always
    texture _MainTex 0
    program CubeCopy.glsl
