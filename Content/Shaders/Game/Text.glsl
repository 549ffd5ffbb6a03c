#version 300 es
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform mediump vec4 _Color;
uniform mediump sampler2D _MainTex;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_COLOR0 = in_COLOR0 * _Color;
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
    mediump float alpha = texture(_MainTex, vs_TEXCOORD0).a * vs_COLOR0.a;
    out_Color = vec4(vs_COLOR0.rgb * alpha, alpha);
}
#endif
