#version 300 es
// Depth and normals from the G-buffer (see the description).
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp mat4 corva_MatrixV;
uniform highp vec4 _ZBufferParams;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraGBufferTexture2;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 out_Color;
highp vec2 EncodeNormal(highp vec3 n)
{
    const highp float kScale = 1.7777;
    return n.xy / (n.z + 1.0) / kScale * 0.5 + 0.5;
}
highp vec2 EncodeDepth(highp float depth)
{
    highp vec2 encoded = fract(vec2(1.0, 255.0) * clamp(depth, 0.0, 1.0));
    encoded.x -= encoded.y / 255.0;
    return encoded;
}
void main()
{
    highp float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    if (depth >= 1.0)
    {
        out_Color = vec4(0.5, 0.5, 1.0, 1.0);
        return;
    }
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 world = texture(_CameraGBufferTexture2, vs_TEXCOORD0).xyz * 2.0 - 1.0;
    highp vec3 view = normalize(mat3(corva_MatrixV) * world);
    out_Color = vec4(EncodeNormal(view), EncodeDepth(linear01));
}
#endif
