#version 300 es
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 corva_Lightmap_HDR;
uniform highp vec4 corva_DynamicLightmap_HDR;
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
    out_Color = vec4(corva_Lightmap_HDR.x / 10.0, corva_Lightmap_HDR.w, corva_DynamicLightmap_HDR.y, 1.0);
}
#endif
