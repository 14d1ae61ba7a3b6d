#include "platform/desktop/gsettings.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <memory>
#include <string_view>
#include <system_error>

#include "common/failure_of.hpp"
#include "platform/desktop/session_bus.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

struct SourceUnref {
  void operator()(GSettingsSchemaSource* source) const { g_settings_schema_source_unref(source); }
};
struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
struct KeyUnref {
  void operator()(GSettingsSchemaKey* key) const { g_settings_schema_key_unref(key); }
};
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

using SourcePtr = std::unique_ptr<GSettingsSchemaSource, SourceUnref>;
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;
using KeyPtr = std::unique_ptr<GSettingsSchemaKey, KeyUnref>;
using SettingsPtr = std::unique_ptr<GSettings, ObjectUnref>;

SourcePtr schema_source(const std::optional<fs::path>& folder) {
  if (!folder) {
    GSettingsSchemaSource* installed = g_settings_schema_source_get_default();
    return SourcePtr(installed ? g_settings_schema_source_ref(installed) : nullptr);
  }
  GError* error = nullptr;
  GSettingsSchemaSource* own =
      g_settings_schema_source_new_from_directory(folder->c_str(), nullptr, FALSE, &error);
  if (error) g_error_free(error);
  return SourcePtr(own);
}

Result<SchemaPtr, std::string> find_schema(const std::optional<fs::path>& folder,
                                           const std::string& id) {
  const SourcePtr source = schema_source(folder);
  if (!source) return std::unexpected(std::string("no GSettings schemas are installed"));
  SchemaPtr schema(g_settings_schema_source_lookup(source.get(), id.c_str(), TRUE));
  if (!schema) return std::unexpected("GSettings schema " + id + " is not installed");
  // A relocatable schema has no place of its own to write to.
  if (g_settings_schema_get_path(schema.get()) == nullptr) {
    return std::unexpected("GSettings schema " + id + " has no fixed path");
  }
  return schema;
}

using BackendPtr = std::unique_ptr<GSettingsBackend, ObjectUnref>;

// A client of the settings store that has read nothing yet. A dconf client
// learns of what dconf's service wrote through a flag the service sets in a
// file of the client's; one whose file the service cannot reach (made by
// another user) goes on reading the database as it first saw it. A new
// client opens the database as it is now. Other stores are read through the
// one backend: a new memory backend would hold nothing.
BackendPtr fresh_backend() {
  BackendPtr current(g_settings_backend_get_default());
  if (!current || std::string_view(G_OBJECT_TYPE_NAME(current.get())) != "DConfSettingsBackend") {
    return current;
  }
  return BackendPtr(G_SETTINGS_BACKEND(g_object_new(G_OBJECT_TYPE(current.get()), nullptr)));
}

// Why the settings store did not keep a value it took. dconf, the store of
// desktop sessions, needs its service on the session bus and a folder to
// write its database in; its own error went to the standard error stream.
std::string why_not_kept() {
  GSettingsBackend* backend = g_settings_backend_get_default();
  const std::string kind = backend ? G_OBJECT_TYPE_NAME(backend) : "none";
  if (backend) g_object_unref(backend);
  if (kind != "DConfSettingsBackend") return "the settings backend " + kind + " did not store it";
  auto bus = connect_session_bus(std::nullopt);
  if (!bus) return "dconf has " + bus.error();
  constexpr const char* kDconf = "ca.desrt.dconf";
  if (name_has_owner(bus->get(), kDconf) == false &&
      name_activatable(bus->get(), kDconf) == false) {
    return "no dconf service (ca.desrt.dconf) is on the session bus: dconf-service is not "
           "installed, or the bus cannot start it";
  }
  const fs::path folder = fs::path(g_get_user_config_dir()) / "dconf";
  std::error_code error;
  if (fs::exists(folder, error) && !fs::is_directory(folder, error)) {
    return folder.string() + " is not a folder, so dconf cannot write its database there";
  }
  return "dconf did not store it (its service's reason is on the standard error stream)";
}

}  // namespace

bool GSettingsWriter::has_schema(std::string_view schema) const {
  return find_schema(schema_folder_, std::string(schema)).has_value();
}

Result<void, DesktopError> GSettingsWriter::set_strings(
    std::string_view schema_id,
    const std::vector<std::pair<std::string, std::string>>& values) const {
  const std::string id(schema_id);
  const auto refused = [](std::string text) {
    return std::unexpected(DesktopError{std::move(text)});
  };
  auto schema = find_schema(schema_folder_, id);
  if (!schema) return refused(std::move(schema.error()));
  std::vector<VariantPtr> variants;
  for (const auto& [key, value] : values) {
    const std::string where = id + " " + key;
    if (!g_settings_schema_has_key(schema->get(), key.c_str())) {
      return refused("GSettings key " + where + " does not exist");
    }
    const KeyPtr schema_key(g_settings_schema_get_key(schema->get(), key.c_str()));
    if (!g_variant_type_equal(g_settings_schema_key_get_value_type(schema_key.get()),
                              G_VARIANT_TYPE_STRING)) {
      return refused("GSettings key " + where + " does not hold text");
    }
    if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
      return refused("GSettings key " + where + " takes UTF-8 text only");
    }
    VariantPtr variant(g_variant_ref_sink(g_variant_new_string(value.c_str())));
    if (!g_settings_schema_key_range_check(schema_key.get(), variant.get())) {
      return refused("GSettings key " + where + " does not take the value " + value);
    }
    variants.push_back(std::move(variant));
  }
  const SettingsPtr settings(g_settings_new_full(schema->get(), nullptr, nullptr));
  for (const auto& [key, value] : values) {
    if (!g_settings_is_writable(settings.get(), key.c_str())) {
      return refused("GSettings key " + id + " " + key + " is not writable");
    }
  }
  // Delayed, so the desktop sees every key change at once.
  g_settings_delay(settings.get());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!g_settings_set_value(settings.get(), values[i].first.c_str(), variants[i].get())) {
      g_settings_revert(settings.get());
      return refused("GSettings key " + id + " " + values[i].first + " was refused");
    }
  }
  g_settings_apply(settings.get());
  g_settings_sync();
  // Once synced, a failed write has been dropped again: a new client sees
  // what the store holds.
  const BackendPtr store = fresh_backend();
  const SettingsPtr reader(g_settings_new_full(schema->get(), store.get(), nullptr));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const VariantPtr stored(g_settings_get_value(reader.get(), values[i].first.c_str()));
    if (!g_variant_equal(stored.get(), variants[i].get())) {
      return std::unexpected(
          DesktopError{"GSettings key " + id + " " + values[i].first + " kept its old value",
                       why_not_kept(), DesktopFault::SettingsNotKept});
    }
  }
  return {};
}

std::optional<std::string> GSettingsWriter::get_string(std::string_view schema_id,
                                                       std::string_view key) const {
  auto schema = find_schema(schema_folder_, std::string(schema_id));
  if (!schema) return std::nullopt;
  const std::string name(key);
  if (!g_settings_schema_has_key(schema->get(), name.c_str())) return std::nullopt;
  const KeyPtr schema_key(g_settings_schema_get_key(schema->get(), name.c_str()));
  if (!g_variant_type_equal(g_settings_schema_key_get_value_type(schema_key.get()),
                            G_VARIANT_TYPE_STRING)) {
    return std::nullopt;
  }
  const SettingsPtr settings(g_settings_new_full(schema->get(), nullptr, nullptr));
  const std::unique_ptr<gchar, GFree> value(g_settings_get_string(settings.get(), name.c_str()));
  return std::string(value ? value.get() : "");
}

std::optional<fs::path> file_path_from_uri(const std::string& uri) {
  GError* error = nullptr;
  const std::unique_ptr<gchar, GFree> path(g_filename_from_uri(uri.c_str(), nullptr, &error));
  if (error) g_error_free(error);
  if (!path) return std::nullopt;
  return fs::path(path.get());
}

std::optional<std::string> file_uri(const fs::path& path) {
  GError* error = nullptr;
  const std::unique_ptr<gchar, GFree> uri(g_filename_to_uri(path.c_str(), nullptr, &error));
  if (error) g_error_free(error);
  if (!uri) return std::nullopt;
  return std::string(uri.get());
}

}  // namespace tovanel
