/*
 * Registers shortcuts as GNOME custom keybindings, whose commands start this program with a
 * subcommand. A request is turned into an entry and its keys are compared with the other custom
 * shortcuts and with the bindings in the media-keys schema. The result goes to
 * GnomeCustomKeybinding, which writes the entry or merely remembers it. registrationProblem makes
 * the same checks without writing, and open serves both this code and GnomeCustomKeybinding, so
 * that they use the same store.
 */
#include "ui/hotkeys/GnomeKeybindingHotkeyBackend.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtk/gtk.h>

#include "foundation/Log.h"
#include "ui/GObjectPtr.h"
#include "ui/hotkeys/DesktopKeySyntax.h"
#include "ui/hotkeys/GnomeCustomKeybinding.h"

namespace pictova {
namespace {

struct StrvFree {
  void operator()(gchar** strv) const { g_strfreev(strv); }
};
using StrvPtr = std::unique_ptr<gchar*, StrvFree>;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
struct SchemaKeyUnref {
  void operator()(GSettingsSchemaKey* key) const { g_settings_schema_key_unref(key); }
};

bool schemaInstalled(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // There is no default source when no compiled schemas are found; the lookup needs one.
  if (!source) return false;
  std::unique_ptr<GSettingsSchema, SchemaUnref> schema(g_settings_schema_source_lookup(source, id, TRUE));
  return schema != nullptr;
}

// Two accelerator texts name the same keys ("<Primary>" and "<Control>", "<Ctrl>", any order).
bool sameKeys(const std::string& a, const std::string& b) {
  guint keyA = 0;
  guint keyB = 0;
  GdkModifierType modifiersA{};
  GdkModifierType modifiersB{};
  gtk_accelerator_parse(a.c_str(), &keyA, &modifiersA);
  gtk_accelerator_parse(b.c_str(), &keyB, &modifiersB);
  // Text that does not parse, such as an empty binding, leaves its key at 0, so two unset bindings
  // do not count as the same keys. Letter case is ignored: "<Control>A" matches "<Control>a".
  return keyA != 0 && gdk_keyval_to_lower(keyA) == gdk_keyval_to_lower(keyB) && modifiersA == modifiersB;
}

// A path GSettings takes for a relocatable schema (it aborts on others): "/…/", no "//". The
// list may hold anything another program wrote.
bool validPath(const std::string& path) {
  // The size check refuses a lone "/", whose one character is both first and last. "/a/b/" passes,
  // while "/a//b/" and "a/b/" do not.
  return path.size() >= 2 && path.front() == '/' && path.back() == '/' && path.find("//") == std::string::npos;
}

std::string entryName(const std::string& command) {
  if (command == "edit") return "Pictova: take screenshot and open the editor";
  if (command == "copy") return "Pictova: take screenshot and copy it";
  return "Pictova: " + command;
}

}  // namespace

// Both are needed: one schema holds the list of paths, the other describes the entry at each path.
// open looks schemas up without checking the result, so this must hold before it is called.
bool GnomeKeybindingHotkeyBackend::available() { return schemaInstalled(kSchema) && schemaInstalled(kEntrySchema); }

std::string GnomeKeybindingHotkeyBackend::entryPath(const std::string& command) {
  // The path depends on the command alone, so registering "edit" again with other keys writes over
  // the same "pictova-edit/" entry instead of adding a second one.
  return std::string(kEntriesPath) + "pictova-" + command + "/";
}

GObjectPtr<GSettings> GnomeKeybindingHotkeyBackend::open(const char* schema, const char* path, GSettingsBackend* store) {
  std::unique_ptr<GSettingsSchema, SchemaUnref> found(
      g_settings_schema_source_lookup(g_settings_schema_source_get_default(), schema, TRUE));
  // The GSettings object keeps its own reference to the schema, so the one held here can be
  // dropped. A null store selects the default backend; a null path is for a schema that has a
  // fixed path.
  return GObjectPtr<GSettings>(g_settings_new_full(found.get(), store, path));
}

GnomeKeybindingHotkeyBackend::GnomeKeybindingHotkeyBackend(DesktopCommand program, GSettingsBackend* store)
    : program_(std::move(program)), store_(store ? G_SETTINGS_BACKEND(g_object_ref(store)) : nullptr) {}

std::optional<std::string> GnomeKeybindingHotkeyBackend::heldElsewhere(const std::string& binding) const {
  // The prefix covers the entries of all our commands, so neither an entry being replaced nor one
  // left by an earlier run is reported as a conflict. Clashes between our own two shortcuts have
  // to be found by the caller.
  const std::string ours = std::string(kEntriesPath) + "pictova-";
  GObjectPtr<GSettings> keys = open(kSchema, nullptr, store_.get());
  // The other custom shortcuts, by their names.
  StrvPtr paths(g_settings_get_strv(keys.get(), kListKey));
  for (gchar** path = paths.get(); path && *path; ++path) {
    if (g_str_has_prefix(*path, ours.c_str()) || !validPath(*path)) continue;
    GObjectPtr<GSettings> custom = open(kEntrySchema, *path, store_.get());
    GCharPtr other(g_settings_get_string(custom.get(), "binding"));
    if (!sameKeys(binding, other.get())) continue;
    GCharPtr name(g_settings_get_string(custom.get(), "name"));
    // An entry without a name is reported by its path, so that the user can still find it.
    return std::string("the GNOME shortcut \u201c") + (name && *name ? name.get() : *path) + "\u201d";
  }
  // The plugin's own shortcuts (volume, screenshot, launchers), each a list of bindings.
  GSettingsSchema* schemaRef = nullptr;
  // g_object_get hands over a new reference, which the smart pointer below releases.
  g_object_get(keys.get(), "settings-schema", &schemaRef, nullptr);
  std::unique_ptr<GSettingsSchema, SchemaUnref> schema(schemaRef);
  if (!schema) return std::nullopt;
  StrvPtr names(g_settings_schema_list_keys(schema.get()));
  for (gchar** name = names.get(); name && *name; ++name) {
    // This key is a string array too, but it holds paths, and the loop above has already gone
    // through them.
    if (std::string(*name) == kListKey) continue;
    std::unique_ptr<GVariant, VariantUnref> value(g_settings_get_value(keys.get(), *name));
    std::vector<std::string> bindings;
    // Bindings may be stored as an array or as a single string, depending on the schema. A key of
    // another type leaves the list empty and is passed over.
    if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING_ARRAY)) {
      StrvPtr all(g_variant_dup_strv(value.get(), nullptr));
      for (gchar** one = all.get(); one && *one; ++one) bindings.emplace_back(*one);
    } else if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) {
      bindings.emplace_back(g_variant_get_string(value.get(), nullptr));
    }
    for (const std::string& other : bindings) {
      if (!sameKeys(binding, other)) continue;
      std::unique_ptr<GSettingsSchemaKey, SchemaKeyUnref> key(g_settings_schema_get_key(schema.get(), *name));
      // The summary is the schema's description of the key and may be missing; the key's raw name
      // then stands in.
      const char* summary = g_settings_schema_key_get_summary(key.get());
      return std::string("GNOME's shortcut \u201c") + (summary ? summary : *name) + "\u201d";
    }
  }
  return std::nullopt;
}

// The handler is left unnamed because it is not used: GNOME runs the entry's command when the keys
// are pressed. With the program at /opt/app and the command "edit", that command is '/opt/app'
// 'edit'.
std::unique_ptr<HotkeyRegistration> GnomeKeybindingHotkeyBackend::registerShortcut(const KeyboardShortcut& shortcut,
                                                                                   const std::string& command,
                                                                                   std::function<void()>) {
  GnomeCustomKeybinding::Entry entry{entryPath(command), entryName(command), program_.with(command).shellText(),
                                     DesktopKeySyntax::gnome(shortcut)};
  bool write = !entry.binding.empty();
  if (!write) {
    PLOG_WARNING("the shortcut {} has no key GNOME knows; not added", shortcut.displayText());
  } else if (const auto holder = heldElsewhere(entry.binding)) {
    PLOG_INFO("{} is {}; not added", entry.binding, *holder);
    // A refusal still returns an object, one whose registered() is false, so callers test that and
    // not for null.
    write = false;
  }
  return std::make_unique<GnomeCustomKeybinding>(std::move(entry), store_.get(), write);
}

// Asks in the same order as registerShortcut, an unknown key first and then another holder, so a
// shortcut that passes here would be written if the settings stay the same.
std::optional<std::string> GnomeKeybindingHotkeyBackend::registrationProblem(const KeyboardShortcut& shortcut) {
  const std::string binding = DesktopKeySyntax::gnome(shortcut);
  if (binding.empty()) return shortcut.displayText() + " uses a key GNOME does not know.";
  if (const auto holder = heldElsewhere(binding)) return shortcut.displayText() + " is already " + *holder + ".";
  return std::nullopt;
}

}  // namespace pictova
