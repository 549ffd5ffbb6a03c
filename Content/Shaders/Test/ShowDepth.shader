# Copies the camera's depth texture into the colour target where it draws:
# the depth in red. Drawn last, over everything.
shader Test/ShowDepth
subshader
  tag Queue Overlay
  pass
    cull off
    zwrite off
    ztest always
    program ShowDepth.glsl
