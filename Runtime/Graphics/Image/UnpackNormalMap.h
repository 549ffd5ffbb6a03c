#pragma once

class ImageReference;

// Turns a packed normal map (x in alpha, y in green) of 4-byte RGBA pixels
// into an ordinary RGB one in place: red takes x, blue the z the two imply,
// alpha becomes opaque. Rows are walked by the image's row size; a view with
// a negative row size is refused with an error.
void UnpackNormalMapToRGB(const ImageReference& image);
