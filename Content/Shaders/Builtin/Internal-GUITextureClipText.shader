# GUI text: the glyph alpha times the vertex colour and _Color, cut by the
# GUI clip mask.
shader Hidden/Internal-GUITextureClipText
property _MainTex texture white 2
property _Color color 1 1 1 1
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
    texture _GUIClipTexture 1
    program Internal-GUITextureClipText.glsl
