# Lens flare elements: the flare texture's cell times the vertex colour,
# added over the picture.
shader Hidden/Internal-Flare
property _FlareTexture texture black 2
subshader
  tag Queue Transparent
  tag IgnoreProjector true
  pass
    cull off
    zwrite off
    ztest always
    blend one one
    texture _FlareTexture 0
    program Internal-Flare.glsl
