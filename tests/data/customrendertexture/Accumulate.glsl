#version 300 es
// One quad over the whole texture adding _Color to what _SelfTexture2D held.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 CustomRenderTextureCenters[16];
uniform highp vec4 CustomRenderTextureSizesAndRotations[16];
uniform mediump vec4 _Color;
uniform mediump sampler2D _SelfTexture2D;
#ifdef VERTEX
const highp vec2 kCorners[6] = vec2[6](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(-0.5, 0.5), vec2(-0.5, 0.5),
                                       vec2(0.5, -0.5), vec2(0.5, 0.5));
void main()
{
    int zone = gl_VertexID / 6;
    highp vec2 p = CustomRenderTextureCenters[zone].xy + kCorners[gl_VertexID % 6] * CustomRenderTextureSizesAndRotations[zone].xy;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = texelFetch(_SelfTexture2D, ivec2(gl_FragCoord.xy), 0) + _Color;
}
#endif
