# The default material's shader: one light per pass in the forward path (the
# lighting model is written down in Standard.glsl), a shadow caster, the GI
# meta pass and the deferred G-buffer pass. The keyword lines give a variant
# for every light, shadow and lightmap set-up the render loops switch.
shader Standard
property _Color color 1 1 1 1
property _MainTex texture white 2
property _Glossiness range 0.5
property _Metallic range 0
property _EmissionColor color 0 0 0 1
subshader
  tag Queue Geometry
  tag RenderType Opaque
  pass
    name FORWARD
    tag LightMode ForwardBase
    cull back
    zwrite on
    ztest lequal
    texture _MainTex 0
    texture corva_SpecCube0 1
    texture _ShadowMapTexture 2 SHADOWS_SCREEN
    texture corva_Lightmap 3 LIGHTMAP_ON
    texture corva_DynamicLightmap 4 DYNAMICLIGHTMAP_ON
    texture corva_SpecCube1 5
    define FORWARD_BASE
    keywords _ DIRECTIONAL
    keywords _ SHADOWS_SCREEN
    keywords _ LIGHTMAP_ON
    keywords _ DYNAMICLIGHTMAP_ON
    keywords _ VERTEXLIGHT_ON
    program Standard.glsl
  pass
    name FORWARD_DELTA
    tag LightMode ForwardAdd
    tag ShadowSupport true
    cull back
    zwrite off
    ztest lequal
    blend one one
    texture _MainTex 0
    texture _LightTexture0 1 SPOT
    texture _LightTexture0 1 POINT_COOKIE
    texture _LightTexture0 1 DIRECTIONAL_COOKIE
    texture _ShadowMapTexture 2 SHADOWS_DEPTH
    texture _ShadowMapTexture 2 SHADOWS_SCREEN
    texture _ShadowMapTexture 2 SHADOWS_CUBE
    keywords POINT SPOT DIRECTIONAL POINT_COOKIE DIRECTIONAL_COOKIE
    keywords _ SHADOWS_DEPTH SHADOWS_SCREEN SHADOWS_CUBE
    program Standard.glsl
  pass
    name SHADOWCASTER
    tag LightMode ShadowCaster
    cull back
    zwrite on
    ztest lequal
    keywords SHADOWS_DEPTH SHADOWS_CUBE
    program Standard-ShadowCaster.glsl
  pass
    name DEFERRED
    tag LightMode Deferred
    cull back
    zwrite on
    ztest lequal
    texture _MainTex 0
    texture corva_Lightmap 1 LIGHTMAP_ON
    keywords _ LIGHTMAP_ON
    program Standard-Deferred.glsl
  pass
    name META
    tag LightMode Meta
    cull off
    zwrite off
    ztest always
    texture _MainTex 0
    program Standard-Meta.glsl
