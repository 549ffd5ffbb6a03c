#version 300 es
// The colour, a quarter as bright where the screen-space shadow mask at this
// pixel is dark.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform mediump vec4 _Color;
uniform mediump sampler2D _ShadowMapTexture;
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
    highp vec2 uv = gl_FragCoord.xy / vec2(textureSize(_ShadowMapTexture, 0));
    mediump float lit = texture(_ShadowMapTexture, uv).r;
    out_Color = vec4(_Color.rgb * mix(0.25, 1.0, lit), 1.0);
}
#endif
