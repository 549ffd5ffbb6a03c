# Vertex-coloured lines and quads of the GUI and debug drawing.
shader Hidden/Internal-Colored
property _Color color 1 1 1 1
subshader
  tag Queue Transparent
  tag IgnoreProjector true
  pass
    cull off
    zwrite off
    ztest lequal
    blend srcalpha oneminussrcalpha
    program Internal-Colored.glsl
