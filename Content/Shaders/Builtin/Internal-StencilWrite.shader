# Marks light and probe volumes in the stencil buffer: positions only, no
# colour (the caller turns colour writes off and sets the stencil, depth and
# culling states of the mark).
shader Hidden/Internal-StencilWrite
subshader
  pass
    zwrite off
    colormask 0
    program Internal-StencilWrite.glsl
