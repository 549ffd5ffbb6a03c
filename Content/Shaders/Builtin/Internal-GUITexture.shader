# Textured GUI quads and the splash screen: the texture times the vertex
# colour, doubled, so that a vertex colour of 0.5 draws the texture as it is.
shader Hidden/Internal-GUITexture
property _MainTex texture white 2
subshader
  tag Queue Transparent
  tag IgnoreProjector true
  tag RenderType Transparent
  pass
    cull off
    zwrite off
    ztest always
    blend srcalpha oneminussrcalpha
    texture _MainTex 0
    program Internal-GUITexture.glsl
