/*
 * Computes SHA-256 through OpenSSL's EVP interface. Both the in-memory and the file digest feed
 * one context piece by piece and then finish it; the hex forms only rewrite the resulting bytes.
 */
#include "common/sha256.hpp"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <new>

#include "common/hex.hpp"

namespace tovanel {

namespace {

class Sha256Context {
 public:
  Sha256Context() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
      throw std::bad_alloc();
    }
  }
  void update(const void* data, std::size_t size) {
    // An empty piece adds nothing to the digest and is skipped, so the null pointer of an empty
    // view is not handed on.
    if (size > 0 && EVP_DigestUpdate(context_.get(), data, size) != 1) throw std::bad_alloc();
  }
  // Ends the computation: the context takes no further update after this.
  Sha256Digest finish() {
    Sha256Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &size) != 1) throw std::bad_alloc();
    return digest;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

}  // namespace

Sha256Digest sha256(std::initializer_list<std::string_view> parts) {
  Sha256Context context;
  // Boundaries between parts leave no trace: {"ab", "c"} and {"abc"} give the same digest.
  for (const std::string_view part : parts) context.update(part.data(), part.size());
  return context.finish();
}

std::string sha256_hex(std::string_view text) {
  return hex_lower(sha256(text));
}

Result<std::string, std::string> file_sha256_hex(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot open " + file.string());
  Sha256Context context;
  std::array<char, 1 << 16> chunk;
  while (in) {
    in.read(chunk.data(), chunk.size());
    // Only bad() is an error here. The last, short read sets eof and fail as well, yet its
    // gcount() bytes still have to be hashed: 70'000 bytes arrive as 65'536 and then 4'464.
    if (in.bad()) return std::unexpected("cannot read " + file.string());
    context.update(chunk.data(), static_cast<std::size_t>(in.gcount()));
  }
  return hex_lower(context.finish());
}

}  // namespace tovanel
