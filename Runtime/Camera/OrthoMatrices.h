#pragma once

// Sets the device's projection to an orthographic one over the unit square
// (0..1 in x and y) with the near and far distances, and its view to identity.
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane);
