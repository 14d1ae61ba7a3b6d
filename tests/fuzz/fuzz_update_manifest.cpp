// The update channel's release document, the signature it carries and the
// check of the signed comment against it.
#include "fuzz_input.hpp"
#include "update/minisign.hpp"
#include "update/update_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel;
  const std::string_view text = fuzz::as_text(data, size);
  const auto release = parse_update_manifest(text);
  (void)parse_minisign_signature(text);
  (void)parse_minisign_public_key(text);
  if (!release || !*release) return 0;
  const UpdateRelease& found = **release;
  (void)parse_minisign_signature(found.signature);
  const SemanticVersion running{1, 0, 0};
  // A comment naming the release's own version is the one that must pass.
  const auto comment =
      std::string(kPackageName) + " " + found.version_text + " " + std::string(kUpdatePlatform);
  if (is_update(found, running) && !check_signed_package_comment(comment, found, running)) {
    fuzz::fail("the release's own comment is refused");
  }
  return 0;
}
