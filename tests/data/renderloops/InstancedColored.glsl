#version 300 es
// The vertex colour tinted by _Color, placed by the object's matrix.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform mediump vec4 _Color;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 vs_COLOR0;
void main()
{
    vs_COLOR0 = in_COLOR0 * _Color;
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
