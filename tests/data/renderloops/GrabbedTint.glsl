#version 300 es
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform mediump sampler2D _Behind;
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
    mediump vec4 behind = texture(_Behind, gl_FragCoord.xy / vec2(textureSize(_Behind, 0)));
    out_Color = vec4(behind.g, behind.b, behind.r, 1.0);
}
#endif
