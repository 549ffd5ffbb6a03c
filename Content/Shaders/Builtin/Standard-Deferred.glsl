#version 300 es
// The default surface into the G-buffer: target 0 the diffuse colour
// (alpha: occlusion 1), 1 the specular colour with the glossiness, 2 the
// world normal scaled into 0..1, 3 the emission plus the diffuse colour
// times the SH ambient (or the lightmaps), which the lights add onto.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_WorldToObject;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 _MainTex_ST;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec2 in_TEXCOORD0;
#ifdef LIGHTMAP_ON
in highp vec2 in_TEXCOORD1;
uniform highp vec4 corva_LightmapST;
#endif
out highp vec3 vs_NORMAL;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_LIGHTMAP;
void main()
{
    highp vec4 world = corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_NORMAL = normalize((vec4(in_NORMAL0, 0.0) * corva_WorldToObject).xyz);
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_LIGHTMAP = vec2(0.0);
#ifdef LIGHTMAP_ON
    vs_LIGHTMAP = in_TEXCOORD1 * corva_LightmapST.xy + corva_LightmapST.zw;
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
#ifdef LIGHTMAP_ON
uniform mediump sampler2D corva_Lightmap;
#else
uniform mediump vec4 corva_SHAr;
uniform mediump vec4 corva_SHAg;
uniform mediump vec4 corva_SHAb;
uniform mediump vec4 corva_SHBr;
uniform mediump vec4 corva_SHBg;
uniform mediump vec4 corva_SHBb;
uniform mediump vec4 corva_SHC;
#endif
in highp vec3 vs_NORMAL;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_LIGHTMAP;
layout(location = 0) out mediump vec4 out_Diffuse;
layout(location = 1) out mediump vec4 out_Specular;
layout(location = 2) out mediump vec4 out_Normal;
layout(location = 3) out mediump vec4 out_Emission;
void main()
{
    highp vec3 n = normalize(vs_NORMAL);
    mediump vec3 albedo = _Color.rgb * texture(_MainTex, vs_TEXCOORD0).rgb;
    mediump vec3 diffuse = albedo * (1.0 - _Metallic);
#ifdef LIGHTMAP_ON
    mediump vec3 indirect = texture(corva_Lightmap, vs_LIGHTMAP).rgb;
#else
    highp vec4 n1 = vec4(n, 1.0);
    highp vec4 n2 = n.xyzz * n.yzzx;
    mediump vec3 indirect = max(vec3(dot(corva_SHAr, n1), dot(corva_SHAg, n1), dot(corva_SHAb, n1)) +
                                    vec3(dot(corva_SHBr, n2), dot(corva_SHBg, n2), dot(corva_SHBb, n2)) +
                                    corva_SHC.rgb * (n.x * n.x - n.y * n.y),
                                vec3(0.0));
#endif
    out_Diffuse = vec4(diffuse, 1.0);
    out_Specular = vec4(mix(vec3(0.04), albedo, _Metallic), _Glossiness);
    out_Normal = vec4(n * 0.5 + 0.5, 1.0);
    out_Emission = vec4(_EmissionColor.rgb + diffuse * indirect, 1.0);
}
#endif
