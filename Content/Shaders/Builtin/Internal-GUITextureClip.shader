# GUI backgrounds, images, cursors and selections: the texture times the
# vertex colour, cut by the GUI clip mask.
shader Hidden/Internal-GUITextureClip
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
    texture _GUIClipTexture 1
    program Internal-GUITextureClip.glsl
