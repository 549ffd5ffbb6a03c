#version 300 es
// A quarter ambient plus the rest by N.L of the world-space normal for a light
// from (-0.3, 0.8, -0.5), in grey.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL0;
void main()
{
    vs_NORMAL0 = mat3(corva_ObjectToWorld) * in_NORMAL0;
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in highp vec3 vs_NORMAL0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    highp vec3 toLight = normalize(vec3(-0.3, 0.8, -0.5));
    out_Color = vec4(vec3(0.25 + 0.75 * max(dot(normalize(vs_NORMAL0), toLight), 0.0)), 1.0);
}
#endif
