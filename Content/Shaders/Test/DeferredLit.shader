# Opaque test objects with one lighting model in the forward and the
# deferred shading path: _Color lit by point lights within their range by
# Lambert's law, no falloff, no ambient. The forward base pass draws black and each
# additional light adds its share; the deferred pass writes the colour,
# no specular, the world normal and no emission into the G-buffer, and the
# deferred light pass adds the same share per light.
shader Test/DeferredLit
property _Color color 1 1 1 1
subshader
  tag Queue Geometry
  tag RenderType Opaque
  pass
    tag LightMode ForwardBase
    cull off
    zwrite on
    ztest lequal
    define FORWARD_BASE
    program DeferredLitForward.glsl
  pass
    tag LightMode ForwardAdd
    cull off
    zwrite off
    ztest lequal
    blend one one
    program DeferredLitForward.glsl
  pass
    tag LightMode Deferred
    cull off
    zwrite on
    ztest lequal
    program DeferredLitGBuffer.glsl
