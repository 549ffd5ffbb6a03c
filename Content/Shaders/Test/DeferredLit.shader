# Opaque test objects with one lighting model in the forward, the deferred
# shading and the legacy deferred path: _Color lit by point lights within
# their range by Lambert's law, no falloff, over an unlit fifth of the
# colour. The forward base pass draws that fifth and each additional light
# adds its share; the deferred pass writes the colour, _SpecColor (none by
# default: the forward passes reflect nothing), the world normal and the
# fifth as emission into the G-buffer, and the deferred light pass adds the
# same share per light.
# The legacy base pass writes the normal (no specular power), and the final
# pass draws the colour times the light buffer's light (2^-x decoded in LDR)
# plus the fifth.
shader Test/DeferredLit
property _Color color 1 1 1 1
property _SpecColor color 0 0 0 0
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
  pass
    tag LightMode PrepassBase
    cull off
    zwrite on
    ztest lequal
    program DeferredLitPrepass.glsl
  pass
    tag LightMode PrepassFinal
    cull off
    zwrite on
    ztest lequal
    texture _LightBuffer 0
    define PREPASS_FINAL
    keywords _ CORVA_HDR_ON
    program DeferredLitPrepass.glsl
