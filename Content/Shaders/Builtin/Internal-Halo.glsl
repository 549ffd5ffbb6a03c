#version 300 es
// The glow (1 - r)^2 at distance r from the centre of the unit quad, times
// the vertex colour.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    highp float r = length(vs_TEXCOORD0 * 2.0 - 1.0);
    highp float glow = clamp(1.0 - r, 0.0, 1.0);
    out_Color = vs_COLOR0 * (glow * glow);
}
#endif
