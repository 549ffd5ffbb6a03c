# The camera's depth-and-normals texture, drawn by the replacement pass by
# "RenderType": the view-space normal in red and green (stereographic), the
# linear depth over the far plane in blue and alpha (two bytes). It draws
# only into that texture, which has a depth buffer of its own.
shader Hidden/Internal-DepthNormalsTexture
property _MainTex texture white 2
property _Cutoff float 0.5
property _Color color 1 1 1 1
subshader
  tag RenderType Opaque
  pass
    zwrite on
    ztest lequal
    program Internal-DepthNormalsTexture.glsl
subshader
  tag RenderType TransparentCutout
  pass
    zwrite on
    ztest lequal
    texture _MainTex 0
    program Internal-DepthNormalsTexture-Cutout.glsl
