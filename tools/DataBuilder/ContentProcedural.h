#pragma once

#include <string>
#include <vector>

class BuildObjects;
class ContentAssets;

// The procedural materials described in Content/Procedural, one
// "<Name>.json" each (format in Content/README.md): the description's node
// graph becomes the package's assembly in the kit's versioned format, and
// the material, its output textures and the package are registered as
//     "Procedural/<Name>"            the ProceduralMaterial
//     "Procedural/<Name>/<Output>"   its ProceduralTexture per output
//     "Procedural/<Name>/Package"    the SubstanceArchive
// After BuildShaders: a material draws with one of "Shaders/<Name>". Content
// without the folder has none. False with the reasons in errors
// ("Procedural/<file>: <key>: ...") when a description is refused.
bool BuildProceduralMaterials(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                              std::vector<std::string>& errors);
