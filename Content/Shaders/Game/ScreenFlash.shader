# The full-screen flash and fader: a quad of _Color over everything, without
# depth; its alpha runs past 1 while a fade-in keeps going.
shader Game/ScreenFlash
property _Color color 1 1 1 1
subshader
  tag Queue Overlay
  tag IgnoreProjector true
  tag RenderType Transparent
  pass
    cull off
    lighting off
    zwrite off
    ztest always
    blend srcalpha oneminussrcalpha
    program ScreenFlash.glsl
