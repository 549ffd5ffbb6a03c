# Graphics.Blit's plain copy, tinted by _Color (white leaves it as it is;
# custom render textures pass their initialisation colour).
shader Hidden/BlitCopy
property _MainTex texture white 2
property _Color color 1 1 1 1
subshader
  pass
    cull off
    zwrite off
    ztest always
    texture _MainTex 0
    program BlitCopy.glsl
