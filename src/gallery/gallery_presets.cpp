/*
 * Turns the gallery manifest's JSON text into typed records and writes such records back out as
 * JSON for the reply. The text is first parsed into a tree together with a list of the keys that
 * appeared twice; then one reader per JSON object checks that object before its fields are taken.
 * Each reader knows its own pointer in the tree, so an error can say where it arose. The first
 * error stops the reading and is passed up, so a caller gets a complete set of presets or none.
 */
#include "gallery/gallery_presets.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/failure_of.hpp"
#include "common/json_doubled_keys.hpp"
#include "common/json_writer.hpp"
#include "common/result.hpp"

namespace tovanel {

namespace {

using nlohmann::json;

// An empty pointer stands for the root object, which has no path to print; a nested one gives, for
// instance, " at /categories/0".
std::string at(std::string_view pointer) {
  return pointer.empty() ? std::string(" at the top") : " at " + std::string(pointer);
}

// One JSON object read as a record: only its own fields are looked at, and a
// field the text gave twice is an error even though the parsed object keeps one.
class RecordReader {
 public:
  // Keeps references to the JSON object and the doubled-key list, so both must outlive the reader;
  // only the pointer is its own copy.
  RecordReader(const json& object, std::string pointer, const std::vector<std::string>& doubled)
      : object_(object), pointer_(std::move(pointer)), doubled_(doubled) {}

  // Comes before the field getters: on a value that is no object `find` comes back empty, and the
  // getters would report a missing field instead of the wrong type.
  Result<void, std::string> check(std::string_view record,
                                  std::initializer_list<std::string_view> fields) const {
    if (!object_.is_object()) {
      return std::unexpected("invalid type: " + std::string(object_.type_name()) +
                             ", expected struct " + std::string(record) + at(pointer_));
    }
    // Compares full pointers, so a doubled `id` in /categories/0 does not count against the `id`
    // in /categories/1. A doubled key that is not in `fields` passes.
    for (const std::string_view field : fields) {
      if (std::ranges::find(doubled_, member_pointer(field)) != doubled_.end()) {
        return std::unexpected("duplicate field `" + std::string(field) + "`" + at(pointer_));
      }
    }
    return {};
  }

  Result<std::string, std::string> text(std::string_view field) const {
    const json* member = find(field);
    if (!member) return std::unexpected(missing(field));
    return text_of(*member, field);
  }

  // A field that may be missing, then empty; a null is still an error.
  Result<std::string, std::string> text_or_empty(std::string_view field) const {
    const json* member = find(field);
    if (!member) return std::string();
    return text_of(*member, field);
  }

  // 4294967295 is the largest value accepted and 4294967296 fails; the type test comes first so
  // that `get` only sees an unsigned integer.
  Result<std::uint32_t, std::string> u32(std::string_view field) const {
    const json* member = find(field);
    if (!member) return std::unexpected(missing(field));
    // The parser keeps a non-negative integer as unsigned; -1 and 2.5 are not.
    if (!member->is_number_unsigned() ||
        member->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected("invalid value: " + member->dump() + ", expected u32" +
                             at(member_pointer(field)));
    }
    return static_cast<std::uint32_t>(member->get<std::uint64_t>());
  }

  // The elements of a list field, each read by `read` with its own pointer.
  template <class T, class Read>
  Result<std::vector<T>, std::string> list(std::string_view field, Read read) const {
    const json* member = find(field);
    if (!member) return std::unexpected(missing(field));
    const std::string pointer = member_pointer(field);
    if (!member->is_array()) {
      return std::unexpected("invalid type: " + std::string(member->type_name()) +
                             ", expected a sequence" + at(pointer));
    }
    std::vector<T> out;
    out.reserve(member->size());
    for (std::size_t i = 0; i < member->size(); ++i) {
      // Element 2 of /categories is read as /categories/2. The reader refers into the parsed tree
      // and lives only for this call, and the first element that fails ends the list with its
      // error.
      auto element =
          TRY(read(RecordReader((*member)[i], pointer + "/" + std::to_string(i), doubled_)));
      out.push_back(std::move(element));
    }
    return out;
  }

 private:
  // A null pointer means the field is absent; a JSON null gives a valid pointer and then fails the
  // getter's type test.
  const json* find(std::string_view field) const {
    const auto member = object_.find(field);
    return member == object_.end() ? nullptr : &*member;
  }

  std::string member_pointer(std::string_view field) const {
    return pointer_ + "/" + json_pointer_token(field);
  }

  std::string missing(std::string_view field) const {
    return "missing field `" + std::string(field) + "`" + at(pointer_);
  }

  Result<std::string, std::string> text_of(const json& member, std::string_view field) const {
    if (!member.is_string()) {
      return std::unexpected("invalid type: " + std::string(member.type_name()) +
                             ", expected a string" + at(member_pointer(field)));
    }
    return member.get<std::string>();
  }

  const json& object_;
  std::string pointer_;
  const std::vector<std::string>& doubled_;
};

// Pairs a key with the string it fills; `target` must stay valid until `read_texts` returns.
struct TextField {
  std::string_view key;
  std::string* target;
  bool may_be_missing = false;
};

// Fills the targets in the listed order, so with two bad fields the earlier one is reported. On
// failure the targets before it are already written, and the callers drop the half-filled record.
Result<void, std::string> read_texts(const RecordReader& r,
                                     std::initializer_list<TextField> fields) {
  for (const TextField& field : fields) {
    auto text = TRY(field.may_be_missing ? r.text_or_empty(field.key) : r.text(field.key));
    *field.target = std::move(text);
  }
  return {};
}

// The names given to `check` must match those read below; one left out there could be doubled
// without an error.
Result<GalleryImage, std::string> read_image(const RecordReader& r) {
  TRY(r.check("GalleryImage", {"id", "unsplashId", "filename", "author", "authorProfile"}));
  GalleryImage image;
  TRY(read_texts(r, {{"id", &image.id},
                     {"unsplashId", &image.unsplash_id},
                     {"filename", &image.filename},
                     {"author", &image.author},
                     {"authorProfile", &image.author_profile}}));
  return image;
}

Result<GalleryCategory, std::string> read_category(const RecordReader& r) {
  TRY(r.check("GalleryCategory",
              {"id", "nameI18nKey", "emoji", "accentColor", "searchKeywords", "images"}));
  GalleryCategory category;
  TRY(read_texts(r, {{"id", &category.id},
                     {"nameI18nKey", &category.name_i18n_key},
                     {"emoji", &category.emoji},
                     {"accentColor", &category.accent_color},
                     {"searchKeywords", &category.search_keywords, true}}));
  // `images` is required, yet an empty array is accepted and gives a category without images.
  auto images = TRY(r.list<GalleryImage>("images", read_image));
  category.images = std::move(images);
  return category;
}

}  // namespace

Result<GalleryPresets, std::string> parse_gallery_presets(std::string_view text) {
  auto parsed = TRY(parse_json_noting_doubled_keys(text));
  // `parsed` has to stay in place while `r` and its nested readers are used, as they refer into
  // it.
  const RecordReader r(parsed.value, "", parsed.doubled_keys);
  TRY(r.check("GalleryPresets", {"version", "licenseUrl", "curatorNote", "categories"}));
  GalleryPresets presets;
  auto version = TRY(r.u32("version"));
  presets.version = version;
  TRY(read_texts(
      r, {{"licenseUrl", &presets.license_url}, {"curatorNote", &presets.curator_note, true}}));
  auto categories = TRY(r.list<GalleryCategory>("categories", read_category));
  presets.categories = std::move(categories);
  return presets;
}

CommandError gallery_presets_error(std::string_view message) {
  return CommandError(kGalleryPresetsParseFailed).with_param_str("error", message);
}

// Uses the same key spellings as the reader; a `searchKeywords` the manifest left out is written
// as an empty text.
JsonText to_reply_json(const GalleryPresets& presets) {
  JsonText out;
  JsonWriter w(out.text);
  w.begin_object();
  w.key("version").value(presets.version);
  w.key("licenseUrl").value(presets.license_url);
  w.key("curatorNote").value(presets.curator_note);
  w.key("categories").begin_array();
  for (const GalleryCategory& category : presets.categories) {
    w.begin_object();
    w.key("id").value(category.id);
    w.key("nameI18nKey").value(category.name_i18n_key);
    w.key("emoji").value(category.emoji);
    w.key("accentColor").value(category.accent_color);
    w.key("searchKeywords").value(category.search_keywords);
    w.key("images").begin_array();
    for (const GalleryImage& image : category.images) {
      w.begin_object();
      w.key("id").value(image.id);
      w.key("unsplashId").value(image.unsplash_id);
      w.key("filename").value(image.filename);
      w.key("author").value(image.author);
      w.key("authorProfile").value(image.author_profile);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return out;
}

Result<GalleryPresets, CommandError> load_gallery_presets_from(std::string_view text) {
  auto presets = parse_gallery_presets(text);
  if (!presets) return std::unexpected(gallery_presets_error(presets.error()));
  return std::move(*presets);
}

Result<GalleryPresets, CommandError> load_gallery_presets(AppContext&) {
  return load_gallery_presets_from(gallery_manifest_text());
}

}  // namespace tovanel
