#version 300 es
// The deferred pass of Test/DeferredLit: colour, the specular colour, the world
// normal scaled into 0..1 and the unlit fifth of the colour as emission.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_WorldToObject;
uniform highp mat4 corva_MatrixVP;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL;
void main()
{
    vs_NORMAL = normalize((vec4(in_NORMAL0, 0.0) * corva_WorldToObject).xyz);
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform mediump vec4 _SpecColor;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 out_Diffuse;
layout(location = 1) out mediump vec4 out_Specular;
layout(location = 2) out mediump vec4 out_Normal;
layout(location = 3) out mediump vec4 out_Emission;
void main()
{
    out_Diffuse = vec4(_Color.rgb, 1.0);
    out_Specular = _SpecColor;
    out_Normal = vec4(normalize(vs_NORMAL) * 0.5 + 0.5, 1.0);
    out_Emission = vec4(_Color.rgb * 0.2, 1.0);
}
#endif
