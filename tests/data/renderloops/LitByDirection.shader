# Opaque meshes lit by one directional light fixed in the program, back faces
# culled: a drawn face is as bright as its normal turns towards the light.
shader Test/LitByDirection
subshader
  tag Queue Geometry
  pass
    cull back
    zwrite on
    ztest lequal
    program LitByDirection.glsl
