# A surface for the GI meta pass: albedo _Color × _MainTex, emission
# _EmissionColor, drawn at its static or realtime lightmap UVs.
shader Test/GIMeta
property _Color color 1 1 1 1
property _MainTex texture white 2
property _EmissionColor color 0 0 0 1
subshader
  tag RenderType Opaque
  pass
    cull off
    zwrite on
    ztest lequal
    program UnlitColor.glsl
  pass
    tag LightMode Meta
    cull off
    zwrite off
    ztest always
    program GIMeta.glsl
