#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"

#include <cstdint>

namespace PixToolkit
{
class PixTextMesh;
}

namespace Game
{
// The display-mode settings page: steps through the device's modes, shows
// the selected and the current one, applies the selection. When the
// current mode is not listed (or nothing is), the index is -1: the page
// shows the current mode, Next and Previous start at the first entry and
// Apply does nothing but warn.
class ResolutionScreen : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ResolutionScreen, CorvaEngine::MonoBehaviour)

public:
    void Start();
    void ShowSelected();
    void Next();
    void Previous();
    void Apply();
    void ToggleFullScreen();
    void ShowCurrent();
    void Back();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixToolkit::PixTextMesh> selectedLabel;
    CorvaEngine::Ref<PixToolkit::PixTextMesh> currentLabel;
    int32_t index = 0;

private:
    // The index lies inside the loaded list.
    bool Listed() const;
};
} // namespace Game
