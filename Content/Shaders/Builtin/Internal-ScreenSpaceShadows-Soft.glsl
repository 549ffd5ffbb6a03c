#version 300 es
// The screen-space shadow collector, filtered over 3 x 3 texels.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp mat4 corva_CameraToWorld;
uniform highp mat4 corva_WorldToShadow[4];
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _ShadowMapTexture;
uniform highp sampler2D _CameraDepthTexture;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
in highp vec4 in_TEXCOORD1;
out highp vec2 vs_TEXCOORD0;
out highp vec3 vs_TEXCOORD1;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    vs_TEXCOORD1 = in_TEXCOORD1.xyz;
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in highp vec2 vs_TEXCOORD0;
in highp vec3 vs_TEXCOORD1;
layout(location = 0) out mediump vec4 out_Color;
// 1 where the map's depth is not nearer the light than the point.
highp float ShadowTap(highp vec3 coord, highp vec2 offset)
{
    return coord.z <= texture(_ShadowMapTexture, coord.xy + offset).r ? 1.0 : 0.0;
}
highp float ShadowAt(highp vec3 coord);
void main()
{
    highp float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 view = vs_TEXCOORD1 * linear01;
    highp vec4 world = corva_CameraToWorld * vec4(view, 1.0);
    // The cascade whose range holds the view depth.
    highp vec4 inside = vec4(greaterThanEqual(vec4(view.z), _LightSplitsNear)) * vec4(lessThan(vec4(view.z), _LightSplitsFar));
    highp float cascade = dot(inside, vec4(0.0, 1.0, 2.0, 3.0));
    highp vec4 coord = corva_WorldToShadow[int(cascade)] * world;
    highp float lit = ShadowAt(coord.xyz / coord.w);
    out_Color = vec4(mix(_LightShadowData.x, 1.0, lit), 1.0, 1.0, 1.0);
}
highp float ShadowAt(highp vec3 coord)
{
    highp vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));
    highp float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += ShadowTap(coord, vec2(float(x), float(y)) * texel);
    return sum / 9.0;
}
#endif
