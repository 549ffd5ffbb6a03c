#version 300 es
// The forward passes of Test/DeferredLit (see the description).
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_WorldToObject;
uniform highp mat4 corva_MatrixVP;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_WORLD;
out highp vec3 vs_NORMAL;
void main()
{
    highp vec4 world = corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_WORLD = world.xyz;
    vs_NORMAL = normalize((vec4(in_NORMAL0, 0.0) * corva_WorldToObject).xyz);
    gl_Position = corva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform highp mat4 corva_WorldToLight;
in highp vec3 vs_WORLD;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 out_Color;
// Full light within the range, none past it, as the deferred light pass
// gives with a white attenuation texture.
highp float Falloff(highp float x)
{
    return x <= 1.0 ? 1.0 : 0.0;
}
void main()
{
#ifdef FORWARD_BASE
    out_Color = vec4(_Color.rgb * 0.2, 1.0);
#else
    highp vec3 local = (corva_WorldToLight * vec4(vs_WORLD, 1.0)).xyz;
    highp vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - vs_WORLD);
    mediump float lambert = max(0.0, dot(normalize(vs_NORMAL), toLight));
    out_Color = vec4(_Color.rgb * _LightColor0.rgb * (lambert * Falloff(dot(local, local))), 1.0);
#endif
}
#endif
