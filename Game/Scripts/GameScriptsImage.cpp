/*
 * Hands the game's script image to the managed runtime and describes the types that belong to it.
 * AddGameScriptsImage gives the runtime the image name together with the address of
 * RegisterGameScriptsImage, and that second function passes one ImageBuilder through a fixed list
 * of registration calls. The builder is the sole state the calls share here: it goes by reference
 * from the tween engine to the sprite toolkit and then to the game's own types, with the gamepad
 * kit placed among them. The long include block exists because each qualified Register call needs
 * its type declared first.
 */
#include "Game/Scripts/GameScriptsImage.h"

#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Audio/Music.h"
#include "Game/Scripts/Audio/PlayClipOnce.h"
#include "Game/Scripts/Data/Achievements.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Data/LevelAnalytics.h"
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/Data/iCloudUtility.h"
#include "Game/Scripts/Echo/AmbientPulseEmitter.h"
#include "Game/Scripts/Echo/EchoDots.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/EchoTrail.h"
#include "Game/Scripts/Echo/GamePool.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/ObjectPool.h"
#include "Game/Scripts/Echo/QuadBatch.h"
#include "Game/Scripts/Echo/RunningAverage.h"
#include "Game/Scripts/Echo/SharedPools.h"
#include "Game/Scripts/Echo/SoundEmitter.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/Echo/SoundTable.h"
#include "Game/Scripts/Echo/SoundZone.h"
#include "Game/Scripts/Echo/ZoneGrid.h"
#include "Game/Scripts/Levels/AmbushLevels.h"
#include "Game/Scripts/Levels/AudioFalloff.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Levels/FloatTween.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Scripts/Levels/Layers.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/LevelObjects.h"
#include "Game/Scripts/Levels/LevelScripts.h"
#include "Game/Scripts/Levels/LevelSwitches.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Game/Scripts/Levels/SceneBehaviours.h"
#include "Game/Scripts/Levels/ScriptedLevels.h"
#include "Game/Scripts/Levels/SlideOnStart.h"
#include "Game/Scripts/Levels/SmallComponents.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Menus/Credits.h"
#include "Game/Scripts/Menus/DisplaySettings.h"
#include "Game/Scripts/Menus/EmptyMarker.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/GamepadButtonPress.h"
#include "Game/Scripts/Menus/HardModeIndicator.h"
#include "Game/Scripts/Menus/LevelCard.h"
#include "Game/Scripts/Menus/LevelSelectCursor.h"
#include "Game/Scripts/Menus/LevelSelectScreen.h"
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Game/Scripts/Menus/NavElement.h"
#include "Game/Scripts/Menus/OptionsPanel.h"
#include "Game/Scripts/Menus/RandomSwap.h"
#include "Game/Scripts/Menus/RepeatInput.h"
#include "Game/Scripts/Menus/ResolutionScreen.h"
#include "Game/Scripts/Menus/StoryText.h"
#include "Game/Scripts/Menus/TextEffects.h"
#include "Game/Scripts/Menus/TitleScreen.h"
#include "Game/Scripts/Player/Footprint.h"
#include "Game/Scripts/Player/FootstepZone.h"
#include "Game/Scripts/Player/GamepadProfiles.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Scripts/Player/PlayerInputControls.h"
#include "Game/Scripts/Player/PointerPanel.h"
#include "Game/Scripts/Player/ThrowablePickup.h"
#include "Game/Scripts/Player/ThrownStone.h"
#include "Game/Scripts/Player/Walker.h"
#include "Game/Scripts/Tests/DeveloperAids.h"
#include "Game/Scripts/Tests/DeveloperPanels.h"
#include "Game/Scripts/Tests/GamepadDebug.h"
#include "Game/Scripts/Tutorials/TutorialLevels.h"
#include "Game/SpriteToolkit/Animation/PixSpriteAnimation.h"
#include "Game/SpriteToolkit/Animation/PixSpriteAnimator.h"
#include "Game/SpriteToolkit/Batching/PixStaticSpriteBatcher.h"
#include "Game/SpriteToolkit/Camera/PixCamera.h"
#include "Game/SpriteToolkit/Camera/PixCameraAnchor.h"
#include "Game/SpriteToolkit/Legacy/PixAnimatedSprite.h"
#include "Game/SpriteToolkit/Legacy/PixButton.h"
#include "Game/SpriteToolkit/Legacy/PixPixelPerfectHelper.h"
#include "Game/SpriteToolkit/PixResourceAsset.h"
#include "Game/SpriteToolkit/PixSystem.h"
#include "Game/SpriteToolkit/PixUpdateManager.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/Sprites/PixClippedSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSlicedSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteAttachPoint.h"
#include "Game/SpriteToolkit/Sprites/PixRuntimeCollectionBuilder.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteFromTexture.h"
#include "Game/SpriteToolkit/Sprites/PixTiledSprite.h"
#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Game/SpriteToolkit/TileMap/PixTileMap.h"
#include "Game/SpriteToolkit/Text/PixTextGeometry.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIControls.h"
#include "Game/SpriteToolkit/UI/PixUIDropDownMenu.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Game/SpriteToolkit/UI/PixUIMask.h"
#include "Game/SpriteToolkit/UI/PixUIPressVisuals.h"
#include "Game/SpriteToolkit/UI/PixUIScrollableArea.h"
#include "Game/SpriteToolkit/UI/PixUITextInput.h"
#include "Game/SpriteToolkit/UI/PixUITime.h"
#include "Game/SpriteToolkit/UI/PixUIToggles.h"
#include "Game/Tween/TweenEngineClasses.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"

// The caller gets the runtime's own bool back unchanged, so a false from AddImage has to be dealt
// with there; nothing is retried or logged at this point.
bool AddGameScriptsImage()
{
    // The builder function is passed by address and not called on this line, so its signature has
    // to stay in step with what AddImage accepts. It is defined further down, which works because
    // a header included above already declares it.
    return Nakri::AddImage(kGameScriptsImageName, &RegisterGameScriptsImage);
}

// Runs straight through with no branches, so each call to it offers the builder the same types in
// the same order. It returns nothing and looks at no result from the calls, so a caller cannot
// learn from it whether a single type was accepted. To add a type, include its header and add a
// line here; forgetting the line still compiles, because nothing compares this list with the
// classes that exist.
void RegisterGameScriptsImage(Nakri::ImageBuilder& image)
{
    // A whole library is covered by one free function here, so a new tween engine class is added
    // inside that function and not in this list.
    TweenEngine::RegisterTweenEngineClasses(image);
    // From here to the drop-down menu, 39 toolkit types are named one by one. The calls are
    // qualified by type and use no instance, so registering creates no sprite, camera or control
    // in this function. The sequence differs from that of the includes, so re-sorting the includes
    // leaves the order the builder sees untouched.
    PixToolkit::PixResourceAsset::Register(image);
    PixToolkit::PixSystem::Register(image);
    PixToolkit::PixUtil::Register(image);
    PixToolkit::PixSpriteCollectionData::Register(image);
    PixToolkit::PixRuntimeCollectionBuilder::Register(image);
    // The base sprite goes to the builder ahead of the sprite, sliced, clipped and tiled kinds.
    // Keep that sequence when editing unless the Register functions involved are known not to
    // depend on it.
    PixToolkit::PixBaseSprite::Register(image);
    PixToolkit::PixSprite::Register(image);
    PixToolkit::PixSlicedSprite::Register(image);
    PixToolkit::PixClippedSprite::Register(image);
    PixToolkit::PixTiledSprite::Register(image);
    PixToolkit::PixSpriteAttachPoint::Register(image);
    PixToolkit::PixSpriteFromTexture::Register(image);
    PixToolkit::PixStaticSpriteBatcher::Register(image);
    PixToolkit::PixTileMap::Register(image);
    PixToolkit::PixSpriteAnimation::Register(image);
    PixToolkit::PixSpriteAnimator::Register(image);
    PixToolkit::PixAnimatedSprite::Register(image);
    PixToolkit::PixUpdateManager::Register(image);
    PixToolkit::PixCamera::Register(image);
    PixToolkit::PixCameraAnchor::Register(image);
    PixToolkit::PixFontData::Register(image);
    PixToolkit::PixTextGeometry::Register(image);
    PixToolkit::PixTextMesh::Register(image);
    PixToolkit::PixButton::Register(image);
    PixToolkit::PixPixelPerfectHelper::Register(image);
    PixToolkit::PixUITime::Register(image);
    // No include above bears this type's name, so its declaration arrives through a header named
    // after something else. Search for the class name, not for a matching file, before removing an
    // include that looks unneeded.
    PixToolkit::PixUISpriteAnimator::Register(image);
    PixToolkit::PixUIItem::Register(image);
    PixToolkit::PixUICamera::Register(image);
    PixToolkit::PixUIManager::Register(image);
    // Placed before the toggle button and the other controls that follow, so the builder meets the
    // base item control first.
    PixToolkit::PixUIBaseItemControl::Register(image);
    PixToolkit::PixUIToggleButton::Register(image);
    PixToolkit::PixUIMask::Register(image);
    PixToolkit::PixUILayout::Register(image);
    PixToolkit::PixUIProgressBar::Register(image);
    PixToolkit::PixUIScrollableArea::Register(image);
    PixToolkit::PixUITweenItem::Register(image);
    PixToolkit::PixUITextInput::Register(image);
    PixToolkit::PixUIDropDownMenu::Register(image);
    // The game's own types begin here. There is no try block around the list, so an exception
    // leaving one of these calls would skip all the lines after it and leave the builder with just
    // the earlier ones.
    Game::PlayClipOnce::Register(image);
    Game::iCloudUtility::Register(image);
    Game::GameSocial::Register(image);
    Game::Achievement::Register(image);
    Game::Achievements::Register(image);
    Game::AnalyticsTracker::Register(image);
    Game::LevelAnalytics::Register(image);
    Game::SlideOnStart::Register(image);
    // A free function in the Game namespace, unlike the per-type calls around it. Types it handles
    // do not need a line of their own here, so look inside it before adding one.
    Game::RegisterSoundZoneTypes(image);
    // The pool template is handled by a free function because GamePool without an argument is not
    // a type, and so GamePool::Register could not be written. The concrete pools are separate
    // calls further down.
    Game::RegisterGamePoolDefinition(image);
    Game::RunningAverage::Register(image);
    Game::ObjectPool::Register(image);
    Game::ZoneGrid::Register(image);
    Game::EchoSettings::Register(image);
    Game::WhiteZone::Register(image);
    Game::BlueZone::Register(image);
    Game::HazardArea::Register(image);
    Game::CollectibleArea::Register(image);
    Game::EchoTrail::Register(image);
    Game::QuadBatch::Register(image);
    Game::DotQuadBatch::Register(image);
    Game::EchoDots::Register(image);
    Game::SoundRay::Register(image);
    // Each instantiation of a template is a distinct class, so the pool of SoundRay and the pool
    // of EchoTrail need a line apiece. A pool of a third element type would need its own line too.
    // Both element types, and the pool definition, have already been passed to the builder by this
    // point.
    Game::GamePool<Game::SoundRay>::Register(image);
    Game::GamePool<Game::EchoTrail>::Register(image);
    Game::SharedPools::Register(image);
    Game::Layers::Register(image);
    Game::AudioFalloff::Register(image);
    Game::PathPoint::Register(image);
    Game::PathMover::Register(image);
    Game::LevelToggle::Register(image);
    Game::SwitchGroup::Register(image);
    Game::SwitchableRenderer::Register(image);
    Game::HideTarget::Register(image);
    Game::CameraShake::Register(image);
    Game::ScreenFlash::Register(image);
    Game::ShakeSwitch::Register(image);
    Game::PlatformVisibility::Register(image);
    Game::SortingLayerSetter::Register(image);
    Game::BuildFlags::Register(image);
    Game::SceneParameter::Register(image);
    Game::FloatTweenHolder::Register(image);
    Game::FloatTween::Register(image);
    Game::SoundTable::Register(image);
    Game::PlayerAreaTrigger::Register(image);
    Game::NamedArea::Register(image);
    Game::TriggerZone::Register(image);
    // Related names are not always adjacent: WhiteZone and BlueZone were registered much earlier.
    // Search the whole list by name before adding a type, so that it is not entered twice.
    Game::YellowZone::Register(image);
    Game::ShoutTrigger::Register(image);
    Game::AmbientPulseEmitter::Register(image);
    Game::SoundEmitter::Register(image);
    Game::ThrownStone::Register(image);
    Game::ThrowablePickup::Register(image);
    Game::GameController::Register(image);
    // Level precedes the tutorial, ambush, cutscene and other level types listed after it; a new
    // level type fits after this line in the same way.
    Game::Level::Register(image);
    Game::WalkTutorialLevel::Register(image);
    Game::ShoutTutorialLevel::Register(image);
    Game::TextLevel::Register(image);
    Game::ListenerTutorialLevel::Register(image);
    Game::SneakTutorialLevel::Register(image);
    Game::ThrowTutorialLevel::Register(image);
    Game::ScriptedFigure::Register(image);
    Game::CutsceneLevel::Register(image);
    Game::EndingLevel::Register(image);
    Game::SimpleLevel::Register(image);
    Game::DelayedAmbushLevel::Register(image);
    Game::AmbushLevel::Register(image);
    Game::RelayAmbushLevel::Register(image);
    Game::SwappedColoursLevel::Register(image);
    Game::PatrolLevel::Register(image);
    Game::PushLevel::Register(image);
    Game::FinaleLevel::Register(image);
    Game::LevelList::Register(image);
    Game::LevelAudio::Register(image);
    Game::ValueArea::Register(image);
    Game::Listener::Register(image);
    Game::LevelManager::Register(image);
    Game::Mover::Register(image);
    Game::FollowPosition::Register(image);
    Game::SmoothFollow::Register(image);
    Game::DebugDraw::Register(image);
    Game::GameAudio::Register(image);
    Game::Music::Register(image);
    Game::MusicStarter::Register(image);
    Game::LocalizationTable::Register(image);
    Game::Localization::Register(image);
    Game::GameTextLocalization::Register(image);
    Game::LanguageBootstrap::Register(image);
    Game::HapticFeedback::Register(image);
    Game::StoreReview::Register(image);
    Game::DeviceInfo::Register(image);
    Game::GameUtil::Register(image);
    Game::TweenTiming::Register(image);
    // The test and debug types are registered unconditionally, with no preprocessor check around
    // them, so they are part of the image wherever this function is compiled in.
    Game::TweenStressTest::Register(image);
    Game::MergeTest::Register(image);
    Game::SaveTestPanel::Register(image);
    Game::BoundsFitter::Register(image);
    // Goes in ahead of the chain, flow, path and shake tests that follow it.
    Game::TweenTestBase::Register(image);
    Game::TweenChainTest::Register(image);
    Game::TweenFlowTest::Register(image);
    Game::TweenPathTest::Register(image);
    Game::TweenShakeTest::Register(image);
    Game::FpsCounter::Register(image);
    // Like the tween engine, the gamepad kit registers its classes through one call. It sits
    // before the player controller and control types, so those reach the builder after the kit's
    // classes.
    GamepadKit::RegisterGamepadKitClasses(image);
    Game::PlayerController::Register(image);
    Game::PlayerTouchControls::Register(image);
    Game::PlayerGamepadControls::Register(image);
    Game::TrackedTouch::Register(image);
    Game::SwipeThrowControls::Register(image);
    Game::FullPadProfile::Register(image);
    Game::MiniPadProfile::Register(image);
    Game::GamepadDebug::Register(image);
    Game::Footprint::Register(image);
    Game::Walker::Register(image);
    Game::FootstepZone::Register(image);
    Game::PointerPanel::Register(image);
    Game::GameData::Register(image);
    Game::MessageDisplay::Register(image);
    Game::StoryText::Register(image);
    Game::RepeatInput::Register(image);
    Game::HardModeIndicator::Register(image);
    Game::LevelSelectFocus::Register(image);
    Game::LevelSelectScreen::Register(image);
    Game::LevelCard::Register(image);
    Game::CursorMoveSettings::Register(image);
    Game::LevelSelectCursor::Register(image);
    Game::PanelTiming::Register(image);
    Game::TitleScreen::Register(image);
    Game::OptionsPanel::Register(image);
    Game::Credits::Register(image);
    Game::EmptyMarker::Register(image);
    Game::UnimplementedStub::Register(image);
    Game::FocusElement::Register(image);
    Game::FocusManager::Register(image);
    Game::NavTarget::Register(image);
    Game::NavElement::Register(image);
    Game::GamepadButtonPress::Register(image);
    Game::DisplaySettings::Register(image);
    Game::FrameRateKeeper::Register(image);
    Game::ResolutionScreen::Register(image);
    Game::TextFitter::Register(image);
    Game::WavyText::Register(image);
    Game::RandomSwap::Register(image);
    // Last of 184 calls: 180 name a single type and four are free functions, for the tween engine,
    // the sound zones, the pool definition and the gamepad kit. No closing step follows, so
    // whatever happens to the builder next is up to the code that called this function.
    Game::GameSprite::Register(image);
}
