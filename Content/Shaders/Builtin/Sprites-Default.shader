# Sprites and the toolkit's quads: the texture times the vertex colour and
# _Color, blended over what is drawn (premultiplied in the program), both
# faces, without writing depth.
shader Sprites/Default
property _MainTex texture white 2
property _Color color 1 1 1 1
subshader
  tag Queue Transparent
  tag IgnoreProjector true
  tag RenderType Transparent
  tag PreviewType Plane
  tag CanUseSpriteAtlas true
  pass
    cull off
    lighting off
    zwrite off
    ztest lequal
    blend one oneminussrcalpha
    texture _MainTex 0
    program Sprites-Default.glsl
