# Draws closed volumes for their stencil only: no colour, no depth writes;
# whoever draws with it sets the stencil operations it marks with.
shader Hidden/Internal-StencilWrite
subshader
  pass
    cull off
    ztest lequal
    zwrite off
    colormask 0
    program Internal-StencilWrite.glsl
