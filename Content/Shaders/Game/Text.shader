# The toolkit's bitmap text: the built-in text program (the glyph atlas
# gives coverage only, its alpha, in an alpha-only or a white RGBA page
# alike; the vertex colour and _Color give the colour) under the game's
# name, so that the content's materials keep their shader in the same file.
shader Game/Text
property _MainTex texture white 2
property _Color color 1 1 1 1
subshader
  tag Queue Transparent
  tag IgnoreProjector true
  tag RenderType Transparent
  pass
    cull off
    lighting off
    zwrite off
    ztest lequal
    blend srcalpha oneminussrcalpha
    texture _MainTex 0
    program ../Builtin/Font.glsl
