// Where the program finds its resource files, for each way it is laid out on disk.
#include "platform/resources.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

struct LayoutCase {
  const char* name;
  std::vector<std::string> folders;  // made under the scratch root
  std::string executable;
  std::string expected_folder;
  bool system_package;
};

TEST(ResourceLayout, FolderAndPackageByLayout) {
  const std::vector<LayoutCase> cases = {
      {"build folder", {"build/assets"}, "build/tovanel-desktop", "build", false},
      {"unpacked install",
       {"opt/tovanel/assets"},
       "opt/tovanel/tovanel-desktop",
       "opt/tovanel",
       false},
      {"Debian package",
       {"usr/bin", "usr/share/tovanel-desktop/assets"},
       "usr/bin/tovanel-desktop",
       "usr/share/tovanel-desktop",
       true},
      // Files beside the executable win over a shared folder.
      {"assets beside a bin folder",
       {"usr/bin/assets", "usr/share/tovanel-desktop/assets"},
       "usr/bin/tovanel-desktop",
       "usr/bin",
       false},
      {"bin without a shared folder", {"usr/bin"}, "usr/bin/tovanel-desktop", "usr/bin", false},
      {"shared folder not beside a bin folder",
       {"usr/libexec", "usr/share/tovanel-desktop/assets"},
       "usr/libexec/tovanel-desktop",
       "usr/libexec",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    for (const auto& folder : c.folders) fs::create_directories(root.path() / folder);
    const ResourceLayout layout = resource_layout(root.path() / c.executable);
    EXPECT_EQ(layout.folder, root.path() / c.expected_folder);
    EXPECT_EQ(layout.system_package, c.system_package);
  }
}

}  // namespace
}  // namespace tovanel
