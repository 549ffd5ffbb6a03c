#version 300 es
// A full-target quad in the clear colour, which comes as the vertex colour.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 vs_COLOR0;
void main()
{
    vs_COLOR0 = in_COLOR0;
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vs_COLOR0;
}
#endif
