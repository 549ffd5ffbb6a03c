# Opaque vertex-coloured meshes; the instanced variant is made from
# InstancedColored-Instanced.shader.
shader Test/InstancedColored
property _Color color 1 1 1 1
subshader
  tag Queue Geometry
  pass
    cull off
    zwrite on
    ztest lequal
    program ../../../Content/Shaders/Builtin/Internal-Colored.glsl
