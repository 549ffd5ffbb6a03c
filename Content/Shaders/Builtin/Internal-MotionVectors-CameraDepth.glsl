#version 300 es
// The camera's motion at each pixel's depth, which it also writes.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp mat4 corva_CameraToWorld;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _NonJitteredVP;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp sampler2D _CameraDepthTexture;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec2 vs_UV;
out highp vec3 vs_RAY;
void main()
{
    vs_UV = in_POSITION0.xy;
    vs_RAY = in_NORMAL0;
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in highp vec2 vs_UV;
in highp vec3 vs_RAY;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    highp float depth = texture(_CameraDepthTexture, vs_UV).r;
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 view = vs_RAY * (_ProjectionParams.z / vs_RAY.z) * linear01;
    highp vec4 world = corva_CameraToWorld * vec4(view, 1.0);
    highp vec4 now = _NonJitteredVP * world;
    highp vec4 before = _PreviousVP * world;
    out_Color = vec4((now.xy / now.w - before.xy / before.w) * 0.5, 0.0, 1.0);
    gl_FragDepth = depth;
}
#endif
