#version 300 es
// The reflections target over the lighting target.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 _ProjectionParams;
uniform mediump sampler2D _CameraReflectionsTexture;
#ifdef VERTEX
in highp vec4 in_POSITION0;
out highp vec4 vs_SCREEN;
void main()
{
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_SCREEN = gl_Position;
}
#endif
#ifdef FRAGMENT
in highp vec4 vs_SCREEN;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    // A target drawn with the projection flipped (_ProjectionParams.x -1)
    // holds its rows the other way up.
    highp vec2 uv = vec2(vs_SCREEN.x, vs_SCREEN.y * _ProjectionParams.x) / vs_SCREEN.w * 0.5 + 0.5;
    out_Color = vec4(texture(_CameraReflectionsTexture, uv).rgb, 1.0);
}
#endif
