#version 300 es
// The default surface for the GI meta pass: drawn at its static (vertex
// control x) or realtime lightmap place, both from the second UV set;
// albedo _Color * _MainTex raised to 1 / boost (fragment control x) or the
// emission (fragment control y), clamped to the maximum output.
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 corva_LightmapST;
uniform highp vec4 corva_DynamicLightmapST;
uniform highp vec4 corva_MetaVertexControl;
uniform highp vec4 corva_MetaFragmentControl;
uniform highp float corva_OneOverOutputBoost;
uniform highp float corva_MaxOutputValue;
uniform mediump vec4 _Color;
uniform mediump vec4 _EmissionColor;
uniform mediump sampler2D _MainTex;
uniform highp vec4 _MainTex_ST;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec2 in_TEXCOORD1;
out highp vec2 vs_TEXCOORD0;
void main()
{
    highp vec2 uv = corva_MetaVertexControl.x > 0.5 ? in_TEXCOORD1 * corva_LightmapST.xy + corva_LightmapST.zw
                                                   : in_TEXCOORD1 * corva_DynamicLightmapST.xy + corva_DynamicLightmapST.zw;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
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
    {
        mediump vec3 albedo = _Color.rgb * texture(_MainTex, vs_TEXCOORD0).rgb;
        colour = vec4(pow(clamp(albedo, 0.0, 1.0), vec3(clamp(corva_OneOverOutputBoost, 0.0, 1.0))), 1.0);
    }
    if (corva_MetaFragmentControl.y > 0.5)
        colour = vec4(_EmissionColor.rgb, 1.0);
    out_Color = vec4(min(colour.rgb, vec3(corva_MaxOutputValue)), colour.a);
}
#endif
