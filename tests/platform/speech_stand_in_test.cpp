// The program tells the empty speech synthesizer it was given from flite's own.
#include "platform/speech_stand_in.hpp"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovanel {
namespace {

TEST(SpeechStandIn, IsFoundOnlyWhereTheDynamicLinkerLoadedItUnderFlitesName) {
  EXPECT_EQ(speech_stand_in_folder(), std::nullopt) << "nothing of the name is loaded yet";
  // flite's own library answers to the name too. Loaded in a child, so that
  // this process stays without it.
  EXPECT_EXIT(
      {
        if (!::dlopen("libflite.so.1", RTLD_NOW)) std::_Exit(2);
        std::_Exit(speech_stand_in_folder() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
  // Through one of its other names, as WebKit's dependencies reach it.
  const std::filesystem::path folder = TOVANEL_SPEECH_FOLDER;
  void* stand_in = ::dlopen((folder / "libflite_cmu_us_kal.so.1").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(stand_in, nullptr) << ::dlerror();
  EXPECT_EQ(speech_stand_in_folder(), folder);
  ::dlclose(stand_in);
}

}  // namespace
}  // namespace tovanel
