# Unity builds (-DCORVA_UNITY_BUILD=ON; scripts/test and scripts/play turn
# it on): a target's units are compiled in batches, each batch one generated
# source that includes up to CORVA_UNITY_BATCH_SIZE units of one folder, so
# the headers they share are parsed and their common template code compiled
# once a batch instead of once a unit. Batches are made per folder, so a
# unit added to a folder only changes that folder's batches, and the
# generated sources include the units by their path from the project root,
# so a clone at another path still hits the compiler cache.
#
# A unit whose file-level names (an anonymous namespace's, a static's, a
# using-directive, a macro it leaves defined) clash with a batch-mate's is
# better mended (a more specific name, an #undef). Where that is not wanted,
# name it in CORVA_UNITY_EXCLUDED below, or give it the source property
# SKIP_UNITY_BUILD_INCLUSION: it is then compiled on its own. Units with
# compile options of their own are batched only with units of the same
# options; those with definitions or include folders of their own are
# compiled on their own.
#
#   corva_unity_build(<target>...)  batches the targets' C++ units (when on)

option(CORVA_UNITY_BUILD "Compile the engine's, the tools' and the tests' units in batches of one folder" OFF)
# Sixteen units a batch compile in up to a third less time than two batches
# of eight (the inline and template code they share is compiled once).
set(CORVA_UNITY_BATCH_SIZE 16 CACHE STRING "Units of one folder in a unity batch")

# Folders whose units keep batches of eight: their file-level
# using-declarations of the engine's names clash in larger batches.
set(CORVA_UNITY_SMALL_BATCH_FOLDERS
  tests/Game/Scripts
)

# Paths from the project root of units that are compiled on their own.
set(CORVA_UNITY_EXCLUDED
  Platform/Metal/MTLCommandBuffer.cpp
  Platform/Metal/MTLTexture.cpp
  Classes/Corva/DisplayManager.cpp
  Classes/Corva/DisplaySurfaceGLES.cpp
  Classes/Corva/GameControllers.cpp
  Classes/Corva/KeyboardDelegate.cpp
  Classes/CorvaAppControllerRendering.cpp
  Classes/CorvaAppControllerViewHandling.cpp
  Classes/UI/OrientationSupport.cpp
  Game/Scripts/Data/JsonWriter.cpp
  Game/Scripts/Data/iCloudUtility.cpp
  Game/Scripts/Menus/HardModeIndicator.cpp
  Game/Scripts/Player/PlayerZones.cpp
  Game/Scripts/Player/PointerPanel.cpp
  Game/Scripts/Tests/DeveloperPanels.cpp
  Game/SpriteToolkit/Sprites/PixSpriteGeometry.cpp
  Game/Tween/TweenManager.cpp
  Managed/CorvaEngine/Bounds.cpp
  Managed/CorvaEngine/Camera.cpp
  Managed/CorvaEngine/Collider.cpp
  Managed/CorvaEngine/Collision2D.cpp
  Managed/CorvaEngine/IMGUI/GUILayout.cpp
  Managed/CorvaEngine/IMGUI/GUIStyle.cpp
  Managed/CorvaEngine/IMGUI/GUIUtility.cpp
  Managed/CorvaEngine/Physics2D.cpp
  Managed/CorvaEngine/SocialPlatforms/SocialData.cpp
  Runtime/Animation/Kinova/JointAxes.cpp
  Runtime/Audio/AudioCustomFilter.cpp
  Runtime/Audio/AudioListener.cpp
  Runtime/Audio/AudioManager.cpp
  Runtime/Audio/AudioSource.cpp
  Runtime/Audio/sound/SoundManager.cpp
  Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.cpp
  Runtime/Core/Transform/TransformSpace.cpp
  Runtime/GI/LightProbeProxyVolume.cpp
  Runtime/GI/LightProbes.cpp
  Runtime/GI/SkyboxDrawing.cpp
  Runtime/GfxDevice/GraphicsCaps.cpp
  Runtime/GfxDevice/opengles/ShellSeamsGLES.cpp
  Runtime/Graphics/Image/DecompressPVRTC.cpp
  Runtime/Graphics/RenderTexture/AsyncUploadManager.cpp
  Runtime/Graphics/RenderTexture/Cubemap.cpp
  Runtime/Graphics/RenderTexture/RenderTextureManager.cpp
  Runtime/Graphics/Texture/Texture3D.cpp
  Runtime/Mono/Bindings/IMGUIBindings.cpp
  Runtime/Mono/Bindings/PhysicsBindings.cpp
  Runtime/Mono/ScriptValueTransferCommands.cpp
  Runtime/Physics/PhysicsQuery.cpp
  Runtime/Physics/PhysicsSimulation.cpp
  Runtime/Physics/Rigidbody.cpp
  Runtime/Physics2D/Joint2D.cpp
  Runtime/Physics2D/PhysicsManager2DParticles.cpp
  Runtime/Physics2D/PhysicsQuery2D.cpp
  Runtime/Physics2D/Rigidbody2D.cpp
  Runtime/Serialization/FileCacherRead.cpp
  Runtime/Serialization/PersistentManagerInterface.cpp
  Runtime/Shaders/ShaderTagRegistry.cpp
  tests/Classes/UI/LaunchScreenTests.cpp
  tests/Game/Scripts/ContentDataTests.cpp
  tests/Game/Scripts/ContentGamePlayTests.cpp
  tests/Game/Scripts/ContentGameSceneTests.cpp
  tests/Game/Scripts/ContentLevelsTests.cpp
  tests/Game/Scripts/ContentScenesTests.cpp
  tests/Game/Scripts/DeveloperAidsTests.cpp
  tests/Game/Scripts/DeveloperPanelsTests.cpp
  tests/Game/Scripts/GameAudioSceneSupport.cpp
  tests/Game/Scripts/LevelAnalyticsTests.cpp
  tests/Game/Scripts/LevelBehavioursTests.cpp
  tests/Game/Scripts/LevelBuildKindsTests.cpp
  tests/Game/Scripts/LevelSelectSequenceTests.cpp
  tests/Game/Scripts/PlayerZonesTests.cpp
  tests/Game/SpriteToolkit/ShapedSpriteTests.cpp
  tests/Managed/CorvaEngine/EngineServiceTestCalls.cpp
  tests/Managed/CorvaEngine/RectTests.cpp
  tests/Platform/ManagedRuntime/ClassLibrary/DelegateTests.cpp
  tests/Platform/ManagedRuntime/ClassLibrary/ListTests.cpp
  tests/Platform/ManagedRuntime/ClassLibrary/SynchronizationContextTests.cpp
  tests/Platform/ManagedRuntime/ClassLibrary/TextTests.cpp
  tests/Platform/ManagedRuntime/InvokeTests.cpp
  tests/Runtime/Animation/Kinova/MemoryTests.cpp
  tests/Runtime/Camera/RenderLoops/DrawBatcherPassTests.cpp
  tests/Runtime/Camera/RenderLoops/DrawBatcherTests.cpp
  tests/Runtime/Camera/RenderLoops/ForwardLoopJobTests.cpp
  tests/Runtime/Core/Allocator/TemporaryAllocatorTests.cpp
  tests/Runtime/Core/Transform/TransformChangeDispatchTests.cpp
  tests/Runtime/GI/LightmapSetupTests.cpp
  tests/Runtime/GI/RenderManagerTests.cpp
  tests/Runtime/GI/RenderNodeQueueTests.cpp
  tests/Runtime/GI/RendererLightListsTests.cpp
  tests/Runtime/GI/RendererSceneTests.cpp
  tests/Runtime/GI/SkyboxDrawingTests.cpp
  tests/Runtime/GfxDevice/GfxDeviceClientShaderTests.cpp
  tests/Runtime/GfxDevice/GfxDeviceClientStateTests.cpp
  tests/Runtime/GfxDevice/GfxDeviceGeometryTests.cpp
  tests/Runtime/GfxDevice/GfxDeviceTests.cpp
  tests/Runtime/GfxDevice/GpuInstancingTests.cpp
  tests/Runtime/GfxDevice/opengles/TextureUploadGLESTests.cpp
  tests/Runtime/Graphics/Mesh/MeshUploadTests.cpp
  tests/Runtime/Graphics/SpriteRenderDataTests.cpp
  tests/Runtime/Graphics/Texture/TextureAssetTransferTests.cpp
  tests/Runtime/Mono/PersistentEventTests.cpp
  tests/Runtime/Network/WebRequestTestSupport.cpp
  tests/Runtime/Physics/PrimitiveColliderTests.cpp
  tests/Runtime/Physics2D/Collider2DTests.cpp
  tests/Runtime/Physics2D/EdgePolygonCollider2DTests.cpp
  tests/Runtime/Physics2D/Joint2DTests.cpp
  tests/Runtime/Physics2D/ParticleCollision2DTests.cpp
  tests/Runtime/Physics2D/PhysicsQuery2DTests.cpp
  tests/Runtime/Physics2D/Solver/s2JointClassTests.cpp
  tests/Runtime/Physics2D/Solver/s2JointTests.cpp
  tests/Runtime/Platform/iOS/CorvaSystemFontsTests.cpp
  tests/Runtime/SceneManager/LoadOperationTests.cpp
  tests/Runtime/SceneManager/RuntimeSceneManagerTests.cpp
  tests/Runtime/SceneManager/SceneActivationTests.cpp
  tests/Runtime/Services/Jobs/JobQueueTests.cpp
  tests/Runtime/Shaders/ComputeShaderTests.cpp
  tests/Runtime/Shaders/MaterialSerializationTests.cpp
  tests/Runtime/Shaders/MaterialTests.cpp
  tests/Runtime/Shaders/PassApplicationTests.cpp
  tests/Runtime/Shaders/ShaderStateTests.cpp
  tools/DataBuilder/ContentSprites.cpp
  tools/DataBuilder/LevelChecker.cpp
  tools/DataBuilder/LevelPacker.cpp
)

function(corva_unity_build)
  if(NOT CORVA_UNITY_BUILD)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(kept "")
    set(keys "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
      get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(definitions "${path}" TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      get_source_file_property(includes "${path}" TARGET_DIRECTORY ${target} INCLUDE_DIRECTORIES)
      get_source_file_property(flags "${path}" TARGET_DIRECTORY ${target} COMPILE_FLAGS)
      get_source_file_property(options "${path}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      if(NOT path MATCHES "\\.cpp$" OR relative MATCHES "^\\.\\./" OR skip OR definitions OR includes OR flags)
        list(APPEND kept "${source}")
        continue()
      endif()
      if(NOT options)
        set(options "")
      endif()
      # One key per folder and set of compile options.
      get_filename_component(folder "${relative}" DIRECTORY)
      string(MAKE_C_IDENTIFIER "${folder}|${options}" key)
      if(NOT DEFINED units_${key})
        list(APPEND keys ${key})
        set(folder_${key} "${folder}")
        set(options_${key} "${options}")
      endif()
      list(APPEND units_${key} "${relative}")
    endforeach()

    set(batches "")
    foreach(key IN LISTS keys)
      list(LENGTH units_${key} count)
      string(REPLACE "/" "_" name "${folder_${key}}")
      if(options_${key})
        string(MAKE_C_IDENTIFIER "${options_${key}}" suffix)
        string(APPEND name "${suffix}")
      endif()
      set(size ${CORVA_UNITY_BATCH_SIZE})
      if(folder_${key} IN_LIST CORVA_UNITY_SMALL_BATCH_FOLDERS AND size GREATER 8)
        set(size 8)
      endif()
      set(index 0)
      set(batch 0)
      while(index LESS count)
        math(EXPR last "${index} + ${size} - 1")
        if(last GREATER_EQUAL count)
          math(EXPR last "${count} - 1")
        endif()
        set(text "// Generated by cmake/CorvaUnityBuild.cmake: one batch of ${folder_${key}}.\n")
        set(included 0)
        foreach(position RANGE ${index} ${last})
          list(GET units_${key} ${position} unit)
          # An excluded unit keeps its place, so that excluding it leaves
          # the other batches as they were.
          if(unit IN_LIST CORVA_UNITY_EXCLUDED)
            list(APPEND kept "${PROJECT_SOURCE_DIR}/${unit}")
          else()
            string(APPEND text "#include \"${unit}\"\n")
            math(EXPR included "${included} + 1")
          endif()
        endforeach()
        set(file "${PROJECT_BINARY_DIR}/unity/${target}/${name}-${batch}.cpp")
        if(included EQUAL 0)
          set(file "")
        endif()
        # Rewritten only when it changes, so that a reconfigure recompiles
        # only the batches whose units changed.
        if(file)
          file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
          if(options_${key})
            set_source_files_properties("${file}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${options_${key}}")
          endif()
          list(APPEND batches "${file}")
        endif()
        math(EXPR index "${last} + 1")
        math(EXPR batch "${batch} + 1")
      endwhile()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A unit included by a batch is "another file" to GCC, which then warns
      # about every class of it that uses the unit's anonymous namespace.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    # Two targets may hold units of one folder.
    foreach(key IN LISTS keys)
      unset(units_${key})
      unset(folder_${key})
      unset(options_${key})
    endforeach()
  endforeach()
endfunction()
