# Text of the GUI and text meshes: the glyph alpha, coloured per vertex.
shader GUI/Text Shader
property _MainTex texture white 2
property _Color color 1 1 1 1
subshader
  tag Queue Transparent
  tag IgnoreProjector true
  tag RenderType Transparent
  pass
    cull off
    zwrite off
    ztest lequal
    blend srcalpha oneminussrcalpha
    texture _MainTex 0
    program Font.glsl
