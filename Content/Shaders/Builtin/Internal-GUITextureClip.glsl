#version 300 es
// Texture times vertex colour; the alpha also times the clip mask, looked up
// through the clip texture matrix so that points outside the clip rectangle
// land on the mask's transparent border.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp mat4 corva_GUIClipTextureMatrix;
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
    vs_COLOR0 = in_COLOR0;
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
    mediump vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    color.a *= texture(_GUIClipTexture, vs_TEXCOORD1).a;
    out_Color = color;
}
#endif
