# An image effect of the tests: the source's colour inverted.
shader Test/Invert
property _MainTex texture white 2
subshader
  pass
    cull off
    zwrite off
    ztest always
    texture _MainTex 0
    program Invert.glsl
