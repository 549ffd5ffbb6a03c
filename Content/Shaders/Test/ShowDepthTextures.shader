# Copies the camera's depth textures into the colour target where it draws:
# pass 0 the depth texture's depth in red, pass 1 the depth-and-normals
# texture as it is. Drawn last, over everything.
shader Test/ShowDepthTextures
subshader
  tag Queue Overlay
  pass
    cull off
    zwrite off
    ztest always
    program ShowDepth.glsl
  pass
    cull off
    zwrite off
    ztest always
    program ShowDepthNormals.glsl
