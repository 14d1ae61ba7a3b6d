#include "local_folder/local_ids.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovanel {
namespace {

TEST(LocalIds, GroupIdsOfKnownFolders) {
  struct Case {
    std::string folder;
    std::string id;
  };
  const Case cases[] = {
      {"/home/user/Photos", "local-695cb378aab83a4b"},
      {"/HOME/USER/PHOTOS", "local-695cb378aab83a4b"},
      // The text is hashed as given: a trailing separator makes another group.
      {"/home/user/Photos/", "local-d07676a61d3085c8"},
      // Capital sigma at the end of a word becomes the final sigma.
      {"/home/user/ΟΔΟΣ", "local-8e36c802103254e4"},
      {"/home/user/οδος", "local-8e36c802103254e4"},
      {"/home/user/οδοσ", "local-bee20ccce0abc896"},
  };
  for (const auto& c : cases) EXPECT_EQ(local_group_id(c.folder), c.id) << c.folder;
}

TEST(LocalIds, LowerCasingIsUnicodeAndLocaleFree) {
  EXPECT_EQ(local_group_id("/home/user/Ä"), local_group_id("/home/user/ä"));
  EXPECT_EQ(local_group_id("/Ω"), local_group_id("/ω"));
  // İ lower-cases to i and a combining dot above, as in no particular locale.
  EXPECT_EQ(local_group_id("/İ"), local_group_id("/i\xcc\x87"));
  EXPECT_NE(local_group_id("/İ"), local_group_id("/i"));
  EXPECT_EQ(local_group_id("/I"), local_group_id("/i"));
  // A folder whose path is not UTF-8 hashes its file: URI, so it keeps apart
  // from the folder of the replacement character and from its byte twins.
  EXPECT_EQ(local_group_id("/a\xff"), local_group_id("file:///a%FF"));
  EXPECT_NE(local_group_id("/a\xff"), local_group_id("/a\xef\xbf\xbd"));
  EXPECT_NE(local_group_id("/a\xff"), local_group_id("/a\xfe"));
  EXPECT_EQ(local_group_id("/a").size(), 22u);
}

TEST(LocalIds, PhotoIdsHashThePathBelowTheFolder) {
  const std::string group = local_group_id("/home/user/Photos");
  EXPECT_EQ(local_photo_id(group, "/home/user/Photos", "/home/user/Photos/Trip/IMG_1.JPG"),
            "local-695cb378aab83a4b-ed6bd6ef7a9f1684");
  EXPECT_EQ(local_photo_id(group, "/home/user/Photos", "/home/user/Photos/Trip/IMG_1.JPG").size(),
            39u);
  // Component by component: a trailing or doubled separator changes nothing.
  for (const char* folder : {"/home/user/Photos/", "/home//user/Photos"}) {
    EXPECT_EQ(local_photo_id(group, folder, "/home/user/Photos/Trip/IMG_1.JPG"),
              "local-695cb378aab83a4b-ed6bd6ef7a9f1684")
        << folder;
  }
  // Case of the file aside, the same file keeps its id.
  EXPECT_EQ(local_photo_id(group, "/home/user/Photos", "/home/user/Photos/trip/img_1.jpg"),
            "local-695cb378aab83a4b-ed6bd6ef7a9f1684");
  // Moving the file into a subfolder changes it.
  EXPECT_NE(local_photo_id(group, "/home/user/Photos", "/home/user/Photos/IMG_1.JPG"),
            "local-695cb378aab83a4b-ed6bd6ef7a9f1684");
  // "Photos2" is no folder below "Photos": the whole path is hashed.
  EXPECT_EQ(local_photo_id(group, "/home/user/Photos", "/home/user/Photos2/a.jpg"),
            local_photo_id(group, "/elsewhere", "/home/user/Photos2/a.jpg"));
  EXPECT_NE(local_photo_id(group, "/home/user/Photos", "/home/user/Photos2/a.jpg"),
            local_photo_id(group, "/home/user/Photos2", "/home/user/Photos2/a.jpg"));
}

TEST(LocalIds, TwinIdsHashTheExactBytesApartFromPhotoIds) {
  const std::string folder = "/home/user/Photos";
  const std::string group = local_group_id(folder);
  const std::string file = folder + "/a.jpg";
  const std::string twin = local_twin_photo_id(group, folder, file, 0);
  EXPECT_EQ(twin.size(), 39u);
  EXPECT_TRUE(twin.starts_with(group + "-")) << twin;
  // "a.jpg" is its own lower-cased text, and still its twin id is another.
  EXPECT_NE(twin, local_photo_id(group, folder, file));
  EXPECT_NE(twin, local_twin_photo_id(group, folder, folder + "/A.jpg", 0));
  EXPECT_NE(twin, local_twin_photo_id(group, folder, file, 1));
  EXPECT_NE(local_twin_photo_id(group, folder, file, 1),
            local_twin_photo_id(group, folder, file, 2));
  // Below the folder, component by component, as photo ids are.
  EXPECT_EQ(twin, local_twin_photo_id(group, folder + "/", file, 0));
  EXPECT_EQ(twin, local_twin_photo_id(group, folder, file, 0));
}

TEST(LocalIds, PathBelowFolder) {
  struct Case {
    const char* folder;
    const char* file;
    std::optional<std::string> below;
  };
  const Case cases[] = {
      {"/a/b", "/a/b/c/d.jpg", "c/d.jpg"},
      {"/a/b/", "/a/b/c.jpg", "c.jpg"},
      {"/", "/c.jpg", "c.jpg"},
      {"/a/b", "/a/bc/d.jpg", std::nullopt},
      {"a/b", "/a/b/c.jpg", std::nullopt},
      {"/a/b", "/a", std::nullopt},
      {"/a/b", "/a/b", ""},
  };
  for (const auto& c : cases) {
    const auto below = path_below_folder(c.folder, c.file);
    EXPECT_EQ(below ? std::optional(std::string(*below)) : std::nullopt, c.below)
        << c.folder << " " << c.file;
  }
}

}  // namespace
}  // namespace tovanel
