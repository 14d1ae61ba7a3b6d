/*
 * Checks which files the viewer lists beside a given path, and in what order. list_folder_images
 * returns the viewable files of the path's folder, or just the path itself when there is nothing
 * to list. The files hold a single "x", so names and file types decide, not content. One listing
 * is repeated through the dispatcher, and sort_paths_folded is tested alone.
 */
#include "viewer/folder_images.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/test_app.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(FolderImages, ViewableRegularFilesOfTheFolderInFoldedOrder) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "photos";
  // Creates photos as well as a directory with a picture's name, which must not be listed.
  fs::create_directories(folder / "more.jpg");
  for (const char* name : {"Beach.JPG", "apple.png", "cat.jpeg", "notes.txt", ".hidden.gif"}) {
    testing::write_file(folder / name, "x");
  }
  // A link to a regular file is listed under its own name; the dangling one is left out.
  fs::create_symlink(folder / "apple.png", folder / "link.webp");
  fs::create_symlink(folder / "nowhere.png", folder / "dangling.png");
  const std::string base = folder.string() + "/";
  // Byte order would put "Beach.JPG" before "apple.png", since B is 0x42 and a is 0x61; folding
  // reverses them.
  const std::vector<std::string> expected = {base + ".hidden.gif", base + "apple.png",
                                             base + "Beach.JPG", base + "cat.jpeg",
                                             base + "link.webp"};
  // Listed for any of its files, or for a name that is not there.
  for (const char* name : {"Beach.JPG", "notes.txt", "gone.jpg"}) {
    EXPECT_EQ(list_folder_images(base + name), expected) << name;
  }

  // Through the command, from the viewer's page.
  testing::TestApp app;
  Dispatcher dispatcher(app.context, command_table());
  testing::ReplyLog log;
  dispatcher.handle(
      CommandCall{"viewer_list_folder_images", json{{"path", base + "cat.jpeg"}}, "viewer"},
      log.responder());
  const auto reply = log.wait_for(1).at(0);
  ASSERT_TRUE(reply.resolved) << reply.text;
  EXPECT_EQ(json::parse(reply.text), json(expected));
}

TEST(FolderImages, WithoutAListableFolderOrPictureOnlyThePathComesBack) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "notes.txt", "x");
  fs::create_directories(dir.path() / "empty");
  const fs::path closed = dir.path() / "closed";
  fs::create_directories(closed);
  testing::write_file(closed / "b.jpg", "x");
  fs::permissions(closed, fs::perms::none);
  // Covers paths without a folder part, a parent that is a file, missing or empty, a folder
  // without pictures, and one that cannot be read.
  const struct {
    std::string path;
    bool needs_permissions;  // root reads any folder
  } cases[] = {
      {"a.jpg", false},
      {"", false},
      {"/", false},
      {(dir.path() / "notes.txt" / "a.jpg").string(), false},
      {(dir.path() / "missing" / "a.jpg").string(), false},
      {(dir.path() / "empty" / "a.jpg").string(), false},
      {(dir.path() / "notes.txt").string(), false},
      {(closed / "a.jpg").string(), true},
  };
  for (const auto& c : cases) {
    if (c.needs_permissions && ::geteuid() == 0) continue;
    EXPECT_EQ(list_folder_images(c.path), std::vector<std::string>{c.path}) << c.path;
  }
  // Without access again, an ordinary user could not delete the folder's contents. The loop uses
  // EXPECT, so a failed case still gets here.
  fs::permissions(closed, fs::perms::owner_all);
}

TEST(FolderImages, SortingFoldsOnlyAsciiAndKeepsEqualTextsInOrder) {
  // Texts equal after folding keep their given order: "a.jpg" stays before "A.jpg", which a byte
  // tie-break would swap. "É" precedes "é" by its UTF-8 bytes, C3 89 against C3 A9.
  const struct {
    std::vector<std::string> given;
    std::vector<std::string> sorted;
  } cases[] = {
      {{"b.jpg", "A.jpg", "a.jpg", "B.jpg"}, {"A.jpg", "a.jpg", "b.jpg", "B.jpg"}},
      {{"a.jpg", "A.jpg"}, {"a.jpg", "A.jpg"}},
      {{"ab.jpg", "a.jpg", "a"}, {"a", "a.jpg", "ab.jpg"}},
      // Folded, "Z" (0x5A) goes after "_" (0x5F); "É" and "é" stay apart, after ASCII.
      {{"_.jpg", "Z.jpg", "é.jpg", "É.jpg", "e.jpg"},
       {"_.jpg", "e.jpg", "Z.jpg", "É.jpg", "é.jpg"}},
  };
  // Taken by value because the sort works in place and the table is const.
  for (auto c : cases) {
    sort_paths_folded(c.given);
    EXPECT_EQ(c.given, c.sorted);
  }
}

}  // namespace
}  // namespace tovanel
