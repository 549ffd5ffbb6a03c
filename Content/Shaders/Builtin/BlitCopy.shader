# Graphics.Blit's plain copy.
shader Hidden/BlitCopy
property _MainTex texture white 2
subshader
  pass
    cull off
    zwrite off
    ztest always
    texture _MainTex 0
    program BlitCopy.glsl
