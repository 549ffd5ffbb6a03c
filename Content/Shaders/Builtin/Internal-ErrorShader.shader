# The error shader: what shaders the device cannot run draw with.
shader Hidden/InternalErrorShader
subshader
  tag RenderType Opaque
  pass
    cull off
    program Internal-ErrorShader.glsl
