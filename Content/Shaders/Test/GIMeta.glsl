#version 300 es
// The meta pass: positions from the static (TEXCOORD1) or realtime
// (TEXCOORD2) lightmap UVs, chosen by the vertex control; albedo or
// emission by the fragment control, clamped to the maximum output.
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 corva_LightmapST;
uniform highp vec4 corva_DynamicLightmapST;
uniform highp vec4 corva_MetaVertexControl;
uniform highp vec4 corva_MetaFragmentControl;
uniform highp float corva_MaxOutputValue;
uniform mediump vec4 _Color;
uniform mediump vec4 _EmissionColor;
uniform mediump sampler2D _MainTex;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec2 in_TEXCOORD1;
in highp vec2 in_TEXCOORD2;
out highp vec2 vs_TEXCOORD0;
void main()
{
    highp vec2 uv = corva_MetaVertexControl.x > 0.5 ? in_TEXCOORD1 * corva_LightmapST.xy + corva_LightmapST.zw
                                                   : in_TEXCOORD2 * corva_DynamicLightmapST.xy + corva_DynamicLightmapST.zw;
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = corva_MatrixVP * vec4(uv, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    mediump vec4 colour = vec4(0.0);
    if (corva_MetaFragmentControl.x > 0.5)
        colour = vec4(_Color.rgb * texture(_MainTex, vs_TEXCOORD0).rgb, 1.0);
    if (corva_MetaFragmentControl.y > 0.5)
        colour = vec4(_EmissionColor.rgb, 1.0);
    out_Color = vec4(min(colour.rgb, vec3(corva_MaxOutputValue)), colour.a);
}
#endif
