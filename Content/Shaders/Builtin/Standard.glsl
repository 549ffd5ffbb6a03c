#version 300 es
// The default surface, lit per pixel in world space. With
//   albedo    a = _Color.rgb * _MainTex.rgb
//   diffuse   d = a * (1 - _Metallic)
//   specular  f = mix(0.04, a, _Metallic)
//   n = the surface normal, l = towards the light, v = towards the camera,
//   h = normalize(l + v), p = exp2(1 + 10 * _Glossiness)
// a light adds
//   _LightColor0 * atten * (d * max(n.l, 0) + f * pow(max(n.h, 0), p) * max(n.l, 0))
// (atten: 1 for a directional light, else the light's falloff, its cookie and
// its shadow). The base pass adds to its main light
//   d * (SH(n) + the vertex lights), or d * the lightmaps in their place,
//   + _Metallic * a * the reflection probes along reflect(-v, n), each
//     HDR-decoded: corva_SpecCube0 weighted by corva_SpecCube0_BoxMin.w,
//     corva_SpecCube1 by the rest,
//   + _EmissionColor;
// the additive pass is one light alone.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_WorldToObject;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 _MainTex_ST;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec2 in_TEXCOORD0;
#if defined(LIGHTMAP_ON) || defined(DYNAMICLIGHTMAP_ON)
in highp vec2 in_TEXCOORD1;
uniform highp vec4 corva_LightmapST;
uniform highp vec4 corva_DynamicLightmapST;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 corva_4LightPosX0;
uniform highp vec4 corva_4LightPosY0;
uniform highp vec4 corva_4LightPosZ0;
uniform highp vec4 corva_4LightAtten0;
uniform mediump vec4 corva_LightColor0;
uniform mediump vec4 corva_LightColor1;
uniform mediump vec4 corva_LightColor2;
uniform mediump vec4 corva_LightColor3;
#endif
out highp vec3 vs_WORLD;
out highp vec3 vs_NORMAL;
out highp vec2 vs_TEXCOORD0;
out highp vec4 vs_LIGHTMAP;
out mediump vec3 vs_VERTEXLIGHT;
void main()
{
    highp vec4 world = corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    // The inverse transpose keeps normals of scaled objects perpendicular.
    highp vec3 normal = normalize((vec4(in_NORMAL0, 0.0) * corva_WorldToObject).xyz);
    vs_WORLD = world.xyz;
    vs_NORMAL = normal;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_LIGHTMAP = vec4(0.0);
#ifdef LIGHTMAP_ON
    vs_LIGHTMAP.xy = in_TEXCOORD1 * corva_LightmapST.xy + corva_LightmapST.zw;
#endif
#ifdef DYNAMICLIGHTMAP_ON
    vs_LIGHTMAP.zw = in_TEXCOORD1 * corva_DynamicLightmapST.xy + corva_DynamicLightmapST.zw;
#endif
    vs_VERTEXLIGHT = vec3(0.0);
#ifdef VERTEXLIGHT_ON
    // Four point lights, diffuse only: N.L over 1 + d^2 * 25 / range^2.
    highp vec4 dx = corva_4LightPosX0 - world.x;
    highp vec4 dy = corva_4LightPosY0 - world.y;
    highp vec4 dz = corva_4LightPosZ0 - world.z;
    highp vec4 squared = max(dx * dx + dy * dy + dz * dz, vec4(1e-6));
    highp vec4 cosine = max((dx * normal.x + dy * normal.y + dz * normal.z) * inversesqrt(squared), vec4(0.0));
    highp vec4 amount = cosine / (1.0 + squared * corva_4LightAtten0);
    vs_VERTEXLIGHT = corva_LightColor0.rgb * amount.x + corva_LightColor1.rgb * amount.y +
                     corva_LightColor2.rgb * amount.z + corva_LightColor3.rgb * amount.w;
#endif
    gl_Position = corva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform mediump vec4 _EmissionColor;
uniform mediump sampler2D _MainTex;
uniform highp vec4 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
uniform highp mat4 corva_WorldToLight;
#endif
#ifdef POINT_COOKIE
uniform mediump samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform mediump sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_DEPTH
uniform highp mat4 corva_WorldToShadow0;
#endif
#ifdef SHADOWS_CUBE
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
#ifdef FORWARD_BASE
uniform mediump vec4 corva_SHAr;
uniform mediump vec4 corva_SHAg;
uniform mediump vec4 corva_SHAb;
uniform mediump vec4 corva_SHBr;
uniform mediump vec4 corva_SHBg;
uniform mediump vec4 corva_SHBb;
uniform mediump vec4 corva_SHC;
uniform mediump samplerCube corva_SpecCube0;
uniform mediump vec4 corva_SpecCube0_HDR;
uniform mediump vec4 corva_SpecCube0_BoxMin;
uniform mediump samplerCube corva_SpecCube1;
uniform mediump vec4 corva_SpecCube1_HDR;
#endif
#ifdef LIGHTMAP_ON
uniform mediump sampler2D corva_Lightmap;
#endif
#ifdef DYNAMICLIGHTMAP_ON
uniform mediump sampler2D corva_DynamicLightmap;
#endif
in highp vec3 vs_WORLD;
in highp vec3 vs_NORMAL;
in highp vec2 vs_TEXCOORD0;
in highp vec4 vs_LIGHTMAP;
in mediump vec3 vs_VERTEXLIGHT;
layout(location = 0) out mediump vec4 out_Color;

// The falloff of a point or spot light at x = squared distance / squared range.
highp float Falloff(highp float x)
{
    highp float a = 1.0 / (1.0 + 25.0 * x);
    if (x > 1.0)
        return 0.0;
    return x < 0.64000005 ? a : a * ((x - 0.64000005) / -0.35999995 + 1.0);
}

highp float Attenuation(highp vec3 world)
{
    highp float atten = 1.0;
#if defined(POINT) || defined(POINT_COOKIE)
    highp vec3 local = (corva_WorldToLight * vec4(world, 1.0)).xyz;
    atten = Falloff(dot(local, local));
#endif
#ifdef POINT_COOKIE
    atten *= texture(_LightTexture0, local).a;
#endif
#ifdef SPOT
    highp vec4 local = corva_WorldToLight * vec4(world, 1.0);
    atten = local.z > 0.0 ? Falloff(dot(local.xyz, local.xyz)) : 0.0;
    atten *= texture(_LightTexture0, local.xy / local.w + 0.5).a;
#endif
#ifdef DIRECTIONAL_COOKIE
    atten = texture(_LightTexture0, (corva_WorldToLight * vec4(world, 1.0)).xy).a;
#endif
#ifdef SHADOWS_SCREEN
    atten *= texture(_ShadowMapTexture, gl_FragCoord.xy / vec2(textureSize(_ShadowMapTexture, 0))).r;
#endif
#ifdef SHADOWS_DEPTH
    highp vec4 shadow = corva_WorldToShadow0 * vec4(world, 1.0);
    highp vec3 coord = shadow.xyz / shadow.w;
    atten *= coord.z <= texture(_ShadowMapTexture, coord.xy).r ? 1.0 : 0.0;
#endif
#ifdef SHADOWS_CUBE
    highp vec3 toPoint = world - _LightPositionRange.xyz;
    highp float stored = dot(texture(_ShadowMapTexture, toPoint),
                             vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    atten *= length(toPoint) * _LightPositionRange.w * 0.97 <= stored ? 1.0 : 0.0;
#endif
    return atten;
}

#ifdef FORWARD_BASE
mediump vec3 SphericalHarmonics(highp vec3 n)
{
    highp vec4 n1 = vec4(n, 1.0);
    highp vec4 n2 = n.xyzz * n.yzzx;
    return max(vec3(dot(corva_SHAr, n1), dot(corva_SHAg, n1), dot(corva_SHAb, n1)) +
                   vec3(dot(corva_SHBr, n2), dot(corva_SHBg, n2), dot(corva_SHBb, n2)) +
                   corva_SHC.rgb * (n.x * n.x - n.y * n.y),
               vec3(0.0));
}
#endif

void main()
{
    highp vec3 n = normalize(vs_NORMAL);
    highp vec3 v = normalize(_WorldSpaceCameraPos.xyz - vs_WORLD);
    // A base pass without a main light has a zero light position and colour.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_WORLD * _WorldSpaceLightPos0.w;
    highp vec3 l = toLight * inversesqrt(max(dot(toLight, toLight), 1e-12));
    mediump vec3 albedo = _Color.rgb * texture(_MainTex, vs_TEXCOORD0).rgb;
    mediump vec3 diffuse = albedo * (1.0 - _Metallic);
    mediump vec3 specular = mix(vec3(0.04), albedo, _Metallic);
    highp float nl = max(dot(n, l), 0.0);
    highp float power = exp2(1.0 + 10.0 * _Glossiness);
    highp float nh = max(dot(n, normalize(l + v)), 0.0);
    mediump vec3 colour = _LightColor0.rgb * Attenuation(vs_WORLD) * (diffuse + specular * pow(nh, power)) * nl;
#ifdef FORWARD_BASE
    mediump vec3 indirect = vec3(0.0);
#if defined(LIGHTMAP_ON) || defined(DYNAMICLIGHTMAP_ON)
#ifdef LIGHTMAP_ON
    indirect += texture(corva_Lightmap, vs_LIGHTMAP.xy).rgb;
#endif
#ifdef DYNAMICLIGHTMAP_ON
    indirect += texture(corva_DynamicLightmap, vs_LIGHTMAP.zw).rgb;
#endif
#else
    indirect = SphericalHarmonics(n) + vs_VERTEXLIGHT;
#endif
    mediump vec3 r = reflect(-v, n);
    mediump vec4 probe = texture(corva_SpecCube0, r);
    mediump vec4 second = texture(corva_SpecCube1, r);
    mediump vec3 reflection = mix(
        corva_SpecCube1_HDR.x * pow(corva_SpecCube1_HDR.w * (second.a - 1.0) + 1.0, corva_SpecCube1_HDR.y) * second.rgb,
        corva_SpecCube0_HDR.x * pow(corva_SpecCube0_HDR.w * (probe.a - 1.0) + 1.0, corva_SpecCube0_HDR.y) * probe.rgb,
        corva_SpecCube0_BoxMin.w);
    colour += diffuse * indirect + _Metallic * albedo * reflection + _EmissionColor.rgb;
    out_Color = vec4(colour, 1.0);
#else
    out_Color = vec4(colour, 0.0);
#endif
}
#endif
