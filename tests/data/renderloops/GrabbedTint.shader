# An opaque quad showing what a grab named _Behind took from behind it, its
# channels turned (red shows as blue, green as red, blue as green). The test
# puts the grab pass in front of this one. _Behind is no property of the
# material: the grab publishes it among the global properties.
shader Test/GrabbedTint
subshader
  tag Queue Geometry
  pass
    cull off
    zwrite on
    ztest lequal
    texture _Behind 0
    program GrabbedTint.glsl
