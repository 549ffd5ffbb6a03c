#version 300 es
// The depth-and-normals texture at this pixel, unchanged.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 _ScreenParams;
uniform mediump sampler2D _CameraDepthNormalsTexture;
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = texture(_CameraDepthNormalsTexture, gl_FragCoord.xy / _ScreenParams.xy);
}
#endif
