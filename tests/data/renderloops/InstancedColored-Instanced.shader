# The INSTANCING_ON variant of InstancedColored.shader.
shader Test/InstancedColored
property _Color color 1 1 1 1
subshader
  tag Queue Geometry
  pass
    cull off
    zwrite on
    ztest lequal
    program InstancedColored-Instanced.glsl
