# One pass over the skybox sphere sampling a cubemap by direction.
shader Test/SkyboxCubemap
property _Tex texture grey 4
subshader
  tag Queue Background
  pass
    cull off
    zwrite off
    ztest lequal
    texture _Tex 0
    program SkyboxCubemap.glsl
