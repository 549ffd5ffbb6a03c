# Graphics.Blit's copy of a depth texture: its depth into the target's depth
# buffer (colour gets it too, in every channel).
shader Hidden/BlitCopyDepth
property _MainTex texture white 2
subshader
  pass
    cull off
    zwrite on
    ztest always
    texture _MainTex 0
    program BlitCopyDepth.glsl
