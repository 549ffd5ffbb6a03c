#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"

class Material;
class Texture;

// Textured screen rectangles of the immediate-mode GUI: a plain quad, or a
// nine-slice grid when borders are given, drawn from the device's dynamic
// vertex buffer with the caller's material or the built-in
// "Hidden/Internal-GUITexture" one.
//
// sourceRect is in normalised texture coordinates; the borders are in screen
// pixels and borderScale texture pixels per border pixel; borderWidth and
// cornerRadius are the rounded-rectangle parameters (0 for a plain texture);
// pass -1 draws every pass of the material.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, float borderScale, float borderWidth,
                    float cornerRadius, Material* material, int pass);
void DrawGUITextureFullRect(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material,
                            int pass = -1);
void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder,
                               int topBorder, int bottomBorder, ColorRGBA32 color, Material* material,
                               float borderScale = 1.0f, int pass = -1);

// Each edge rounded half up (the size follows the edges).
Vector2f GUISnapPoint(const Vector2f& point);
Rectf GUISnapRect(const Rectf& rect);

// The pixel scale the GUI clip stores when it applies an entry; 1 until set.
void SetGUIPixelScale(float scale);
float GetGUIPixelScale();
