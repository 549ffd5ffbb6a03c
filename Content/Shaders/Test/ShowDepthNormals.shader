# Copies the camera's depth-and-normals texture into the colour target where
# it draws, unchanged. Drawn last, over everything.
shader Test/ShowDepthNormals
subshader
  tag Queue Overlay
  pass
    cull off
    zwrite off
    ztest always
    program ShowDepthNormals.glsl
