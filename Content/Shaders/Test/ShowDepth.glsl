#version 300 es
// The depth texture's value at this pixel, in red.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 _ScreenParams;
uniform highp sampler2D _CameraDepthTexture;
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
layout(location = 0) out highp vec4 out_Color;
void main()
{
    highp float depth = texture(_CameraDepthTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
    out_Color = vec4(depth, 0.0, 0.0, 1.0);
}
#endif
