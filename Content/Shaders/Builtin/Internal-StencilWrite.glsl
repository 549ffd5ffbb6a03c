#version 300 es
// A volume's faces for the stencil mark; the colour is never written.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vec4(0.0);
}
#endif
