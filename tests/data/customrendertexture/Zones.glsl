#version 300 es
// The quad of zone gl_VertexID / 6 (two triangles), placed from the update
// arrays; zones in pixels are divided by the texture size.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 CustomRenderTextureCenters[16];
uniform highp vec4 CustomRenderTextureSizesAndRotations[16];
uniform highp vec4 CustomRenderTextureParameters;
uniform highp vec4 _CustomRenderTextureInfo;
uniform mediump vec4 _Color;
#ifdef VERTEX
const highp vec2 kCorners[6] = vec2[6](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(-0.5, 0.5), vec2(-0.5, 0.5),
                                       vec2(0.5, -0.5), vec2(0.5, 0.5));
void main()
{
    int zone = gl_VertexID / 6;
    highp vec2 p = CustomRenderTextureCenters[zone].xy + kCorners[gl_VertexID % 6] * CustomRenderTextureSizesAndRotations[zone].xy;
    if (CustomRenderTextureParameters.x > 0.5)
        p /= _CustomRenderTextureInfo.xy;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = _Color;
}
#endif
