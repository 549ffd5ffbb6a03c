# The toolkit's sprites: the built-in sprite program (texture times vertex
# colour times _Color, premultiplied for the blend) under the game's name,
# so that the content's materials keep their shader in the same file.
shader Game/Sprite
property _MainTex texture white 2
property _Color color 1 1 1 1
subshader
  tag Queue Transparent
  tag IgnoreProjector true
  tag RenderType Transparent
  tag CanUseSpriteAtlas true
  pass
    cull off
    lighting off
    zwrite off
    ztest lequal
    blend one oneminussrcalpha
    texture _MainTex 0
    program ../Builtin/Sprites-Default.glsl
