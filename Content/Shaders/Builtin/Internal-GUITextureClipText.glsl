#version 300 es
// Text: the glyph texture's alpha times the vertex colour and _Color, and
// times the clip mask looked up through the clip texture matrix.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp mat4 corva_GUIClipTextureMatrix;
uniform mediump vec4 _Color;
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _GUIClipTexture;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_TEXCOORD1;
void main()
{
    highp vec4 world = corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_COLOR0 = in_COLOR0 * _Color;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = (corva_GUIClipTextureMatrix * world).xy;
    gl_Position = corva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_TEXCOORD1;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    mediump float mask = texture(_GUIClipTexture, vs_TEXCOORD1).a;
    out_Color = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a * mask);
}
#endif
