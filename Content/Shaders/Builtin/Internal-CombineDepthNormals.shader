# The depth-and-normals texture of a deferred camera, made from its G-buffer
# instead of a replacement pass: the world normal of target 2 turned into
# view space and the camera depth texture's linear depth, encoded as the
# depth-normals texture encodes them. Background pixels keep the clear value.
shader Hidden/Internal-CombineDepthNormals
subshader
  pass
    cull off
    zwrite off
    ztest always
    texture _CameraDepthTexture 0
    texture _CameraGBufferTexture2 1
    program Internal-CombineDepthNormals.glsl
