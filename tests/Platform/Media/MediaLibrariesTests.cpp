/*
 * Loads the media libraries by name at run time and checks what a caller gets back: a usable set
 * of functions, or null with a text that names the library and the loader's own reason. The tests
 * start from the installed names and swap one for a missing, wrong or late file.
 * MediaLibraries::Load tries afresh on each call, while Once keeps its first result, good or bad,
 * for later calls of Get.
 */
#include "Platform/Media/MediaLibraries.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char kMediaLibrariesMissingName[] = "libcorva-no-such-media-library.so.1";

std::string MediaLibrariesTestDirectory()
{
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("corva_medialibraries_" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    return directory.string();
}
} // namespace

TEST(MediaLibrariesTest, TheInstalledLibrariesLoadAndAnswer)
{
    std::string error;
    std::unique_ptr<media::MediaLibraries> libraries =
        media::MediaLibraries::Load(media::MediaLibraryNames::Installed(), error);
    ASSERT_NE(libraries, nullptr) << error;
    EXPECT_TRUE(error.empty());
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    EXPECT_EQ(libraries->av_strerror(AVERROR_EOF, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "End of file");
    const AVCodec* decoder = libraries->avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->type, AVMEDIA_TYPE_VIDEO);
}

TEST(MediaLibrariesTest, ALibraryThatCannotBeLoadedIsNamedWithTheLoadersReason)
{
    // Pointers to members let one loop spoil each of the five names in turn while the other four
    // stay as installed.
    std::string media::MediaLibraryNames::*const slots[] = {
        &media::MediaLibraryNames::avutil, &media::MediaLibraryNames::swresample, &media::MediaLibraryNames::swscale,
        &media::MediaLibraryNames::avcodec, &media::MediaLibraryNames::avformat};
    for (std::string media::MediaLibraryNames::*slot : slots)
    {
        media::MediaLibraryNames names = media::MediaLibraryNames::Installed();
        names.*slot = kMediaLibrariesMissingName;
        std::string error;
        EXPECT_EQ(media::MediaLibraries::Load(names, error), nullptr);
        EXPECT_NE(error.find(std::string("the media library ") + kMediaLibrariesMissingName + " could not be loaded"),
                  std::string::npos)
            << error;
        // These are the loader's own words as glibc writes them, so the test depends on that text.
        EXPECT_NE(error.find("cannot open shared object file"), std::string::npos) << error;
    }
}

TEST(MediaLibrariesTest, ALibraryWithoutAFunctionNamesTheLibraryAndTheFunction)
{
    // libavutil in the place of libavformat: it loads, but holds none of the
    // container functions.
    media::MediaLibraryNames names = media::MediaLibraryNames::Installed();
    names.avformat = names.avutil;
    std::string error;
    EXPECT_EQ(media::MediaLibraries::Load(names, error), nullptr);
    // The message names the file that was really opened in the place of libavformat. The
    // function's name is left open, so the order of the lookups may change without breaking the
    // test.
    EXPECT_NE(error.find("the media library " + names.avutil + " has no function "), std::string::npos) << error;
    EXPECT_NE(error.find("undefined symbol"), std::string::npos) << error;
}

TEST(MediaLibrariesTest, AFailedLoadIsNotTriedAgain)
{
    // A library that appears after the first try: the once-only load keeps
    // its first answer, where a fresh load now succeeds.
    std::string realPath;
    {
        std::string error;
        std::unique_ptr<media::MediaLibraries> libraries =
            media::MediaLibraries::Load(media::MediaLibraryNames::Installed(), error);
        ASSERT_NE(libraries, nullptr) << error;
        Dl_info info{};
        // dladdr finds the file that a loaded function came from. av_strerror lives in libavutil,
        // so the link made below points at the real library wherever it is installed.
        ASSERT_NE(dladdr(reinterpret_cast<void*>(libraries->av_strerror), &info), 0);
        ASSERT_NE(info.dli_fname, nullptr);
        realPath = std::filesystem::canonical(info.dli_fname).string();
    }
    const std::string directory = MediaLibrariesTestDirectory();
    // A new name each run: the loader remembers every name a loaded library
    // was opened by.
    static int s_Run = 0;
    // The process id sets the directory apart from other runs; the counter sets repeats within one
    // process apart, as with --gtest_repeat.
    const std::string latePath = directory + "/libavutil-late-" + std::to_string(++s_Run) + ".so";
    std::filesystem::remove(latePath);
    media::MediaLibraryNames names = media::MediaLibraryNames::Installed();
    names.avutil = latePath;
    media::MediaLibraries::Once once(names);

    ::testing::internal::CaptureStderr();
    std::string firstError;
    EXPECT_EQ(once.Get(firstError), nullptr);
    EXPECT_NE(firstError.find(latePath), std::string::npos) << firstError;

    // From here on the name can be opened. The fresh Load proves it, so the null that Once still
    // gives can only be its kept answer.
    std::filesystem::create_symlink(realPath, latePath);
    std::string freshError;
    EXPECT_NE(media::MediaLibraries::Load(names, freshError), nullptr) << freshError;
    // The capture of stderr spans both calls of Get, so a second log line would break the exact
    // match below.
    std::string laterError;
    EXPECT_EQ(once.Get(laterError), nullptr);
    EXPECT_EQ(laterError, firstError);
    // The failure is logged once, when it happens.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Media: no clip can be read: " + firstError + "\n");
    std::filesystem::remove_all(directory);
}

TEST(MediaLibrariesTest, ThreadsOpeningClipsAtOnceShareOneLoad)
{
    media::MediaLibraries::Once once(media::MediaLibraryNames::Installed());
    constexpr int kThreads = 8;
    // Each thread writes only to its own slots, which exist before the first thread starts, so the
    // vectors need no lock. The index is captured by value because the loop moves on while the
    // threads run.
    std::vector<const media::MediaLibraries*> seen(kThreads, nullptr);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { seen[i] = once.Get(errors[i]); });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(seen[0], nullptr) << errors[0];
    for (int i = 0; i < kThreads; ++i)
    {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_TRUE(errors[i].empty()) << errors[i];
    }
    std::string error;
    EXPECT_EQ(once.Get(error), seen[0]);
}
