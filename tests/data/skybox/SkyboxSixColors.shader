# Six flat faces, one pass per face, for the skybox's six-face path.
shader Test/SkyboxSixColors
subshader
  tag Queue Background
  pass
    cull off
    zwrite off
    ztest lequal
    program SkyboxFace0.glsl
  pass
    cull off
    zwrite off
    ztest lequal
    program SkyboxFace1.glsl
  pass
    cull off
    zwrite off
    ztest lequal
    program SkyboxFace2.glsl
  pass
    cull off
    zwrite off
    ztest lequal
    program SkyboxFace3.glsl
  pass
    cull off
    zwrite off
    ztest lequal
    program SkyboxFace4.glsl
  pass
    cull off
    zwrite off
    ztest lequal
    program SkyboxFace5.glsl
