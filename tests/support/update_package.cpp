/*
 * Makes signed update packages for tests: keys and signatures come from running the minisign tool
 * as a child process, archives from libarchive writing straight to disk. A key pair has to exist
 * before anything is signed, since signing passes its secret file to the tool by path. A failed
 * tool run, an archive that can't be opened and a refused entry header all throw
 * std::runtime_error, which names the program, file or entry concerned.
 */
#include "support/update_package.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "common/base64.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace tovanel::testing {

namespace fs = std::filesystem;

namespace {

// The program name is copied first because the error text needs it after argv has been moved away.
// Output is read to its end before the wait, so a talkative child can't block on a full pipe.
void run(std::vector<std::string> argv) {
  const std::string program = argv.front();
  ChildProcess child(std::move(argv));
  const std::string output = child.read_all();
  if (child.wait(std::chrono::seconds(30)) != 0) {
    throw std::runtime_error(program + " failed: " + output);
  }
}

}  // namespace

MinisignKeys make_minisign_keys(const fs::path& folder, const std::string& name) {
  MinisignKeys keys{folder / (name + ".pub"), folder / (name + ".key"), ""};
  // -W leaves the secret key without a password, so nothing stops to prompt for one; -f replaces a
  // pair already at these paths.
  run({"minisign", "-G", "-W", "-f", "-p", keys.public_file.string(), "-s",
       keys.secret_file.string()});
  // The whole file is encoded, its comment line included, not just the key line.
  keys.public_base64 = base64_text(read_file(keys.public_file));
  return keys;
}

std::string minisign_signature(const MinisignKeys& keys, const fs::path& file,
                               const std::string& trusted_comment, bool legacy) {
  // The tool writes beside the signed file, a.tar.gz giving a.tar.gz.minisig; the text is read and
  // that file removed, so the folder doesn't keep it.
  const fs::path signature = file.string() + ".minisig";
  std::vector<std::string> argv{"minisign", "-S",           "-s", keys.secret_file.string(),
                                "-m",       file.string(),  "-x", signature.string(),
                                "-t",       trusted_comment};
  if (legacy) argv.push_back("-l");
  run(std::move(argv));
  std::string text = read_file(signature);
  fs::remove(signature);
  return text;
}

std::string base64_text(const std::string& bytes) {
  return base64_encode(
      std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

void write_tar_gz(const fs::path& path, const std::vector<TarEntry>& entries) {
  struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
  };
  struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
  };
  std::unique_ptr<archive, WriteFree> writer(archive_write_new());
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_pax_restricted(writer.get());
  if (archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error("cannot write " + path.string());
  }
  for (const auto& item : entries) {
    // A fresh entry for each item keeps one item's size or link target from carrying over to the
    // next.
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    archive_entry_set_perm(entry.get(), item.mode);
    switch (item.kind) {
      case TarEntry::Kind::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // Tar puts the size in the header, ahead of the data, so it must be set before the header
        // is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
        break;
      case TarEntry::Kind::Folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case TarEntry::Kind::Symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), item.target.c_str());
        break;
      case TarEntry::Kind::Hardlink:
        // A hard link is a regular file entry that names its target and carries no data of its
        // own.
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), item.target.c_str());
        break;
      case TarEntry::Kind::Fifo:
        archive_entry_set_filetype(entry.get(), AE_IFIFO);
        break;
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
      throw std::runtime_error("cannot add " + item.name);
    }
    // Content given for other kinds is ignored; an empty file is complete with its header alone.
    if (item.kind == TarEntry::Kind::File && !item.content.empty()) {
      archive_write_data(writer.get(), item.content.data(), item.content.size());
    }
  }
  archive_write_close(writer.get());
}

}  // namespace tovanel::testing
