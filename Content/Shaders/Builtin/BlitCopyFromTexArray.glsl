#version 300 es
// Copies slice _ArraySliceIndex of the 2D array _MainTex onto the target,
// times _Color.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform mediump sampler2DArray _MainTex;
uniform mediump vec4 _Color;
uniform highp float _ArraySliceIndex;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = texture(_MainTex, vec3(vs_TEXCOORD0, _ArraySliceIndex)) * _Color;
}
#endif
