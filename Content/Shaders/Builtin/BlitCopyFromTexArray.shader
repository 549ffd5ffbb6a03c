# Graphics.Blit's copy from one slice of a 2D texture array: the blit's
# depth slice (_ArraySliceIndex), times _Color.
shader Hidden/VR/BlitCopyFromTexArray
property _MainTex texture white 5
property _Color color 1 1 1 1
subshader
  pass
    cull off
    zwrite off
    ztest always
    texture _MainTex 0
    program BlitCopyFromTexArray.glsl
