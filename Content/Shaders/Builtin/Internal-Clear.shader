# Clears by drawing: pass index = clear flags (1 colour, 2 depth, 4 stencil).
shader Hidden/InternalClear
subshader
  pass
    cull off
    ztest always
    zwrite off
    colormask 0
    program Internal-Clear.glsl
  pass
    cull off
    ztest always
    zwrite off
    colormask 15
    program Internal-Clear.glsl
  pass
    cull off
    ztest always
    zwrite on
    colormask 0
    program Internal-Clear.glsl
  pass
    cull off
    ztest always
    zwrite on
    colormask 15
    program Internal-Clear.glsl
  pass
    cull off
    ztest always
    zwrite off
    colormask 0
    stencil 0 always replace
    program Internal-Clear.glsl
  pass
    cull off
    ztest always
    zwrite off
    colormask 15
    stencil 0 always replace
    program Internal-Clear.glsl
  pass
    cull off
    ztest always
    zwrite on
    colormask 0
    stencil 0 always replace
    program Internal-Clear.glsl
  pass
    cull off
    ztest always
    zwrite on
    colormask 15
    stencil 0 always replace
    program Internal-Clear.glsl
