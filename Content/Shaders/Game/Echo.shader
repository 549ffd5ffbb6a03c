# Echo dots and trails: every vertex carries the game time it was written in
# its z coordinate; it fades by its age against _EchoTime (now) and
# _EchoLifetime, fully gone once the age reaches the lifetime. The colours
# come premultiplied and add up where echoes cross; dots and trails are
# plain quads, so no texture is read.
shader Game/Echo
property _EchoTime float 0
property _EchoLifetime float 2
subshader
  tag Queue Transparent
  tag IgnoreProjector true
  tag RenderType Transparent
  pass
    cull off
    lighting off
    zwrite off
    ztest always
    blend one one
    program Echo.glsl
