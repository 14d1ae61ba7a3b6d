#include "wallpaper/wallpaper_signatures.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

#include "common/unicode_space.hpp"

namespace tovanel {

namespace {

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        &EVP_MD_CTX_free);
  if (!context) return {};
  if (EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(std::size_t{size} * 2);
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

}  // namespace

std::string group_selection_key(const std::vector<std::string>& enabled_group_ids) {
  std::vector<std::string> ids;
  for (const auto& id : enabled_group_ids) {
    const std::string_view trimmed = trim_unicode_space(id);
    if (!trimmed.empty()) ids.emplace_back(trimmed);
  }
  std::ranges::sort(ids);
  const auto repeated = std::ranges::unique(ids);
  ids.erase(repeated.begin(), repeated.end());
  return joined(ids, "|");
}

std::string pool_signature_lines(const std::vector<PhotoItem>& candidates) {
  std::string lines;
  for (const auto& photo : candidates) {
    lines += fmt::format("{}:{}:{}\n", photo.photo_id, photo.uploaded_at.value_or(""),
                         photo.local_original_path.value_or(""));
  }
  return lines;
}

std::string photo_pool_signature(const std::vector<PhotoItem>& candidates) {
  return sha256_hex("preserve-blur-v4\n" + pool_signature_lines(candidates));
}

std::vector<std::string> monitor_signature_parts(const std::vector<MonitorSummary>& monitors) {
  std::vector<std::string> parts;
  parts.reserve(monitors.size());
  for (const auto& m : monitors) {
    parts.push_back(fmt::format("{}:{}:{}:{}:{}:{}", m.device_path, m.logical_index, m.left, m.top,
                                m.width, m.height));
  }
  return parts;
}

std::string monitor_signature(const std::vector<MonitorSummary>& monitors) {
  return joined(monitor_signature_parts(monitors), "|");
}

}  // namespace tovanel
