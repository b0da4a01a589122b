/*
 * Adds one custom shortcut to GNOME's settings for as long as the object lives. The constructor
 * fills in the entry's own keys and then makes sure its path is in the shared list; the destructor
 * undoes both, but only if the stored binding and command are still the ones it wrote. The list is
 * shared with other programs' shortcuts, so it is read and written back whole, with just this path
 * changed.
 */
#include "ui/hotkeys/GnomeCustomKeybinding.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <vector>

#include "foundation/Log.h"
#include "ui/GObjectPtr.h"
#include "ui/hotkeys/GnomeKeybindingHotkeyBackend.h"

namespace pictova {
namespace {

struct StrvFree {
  void operator()(gchar** strv) const { g_strfreev(strv); }
};

std::vector<std::string> readList(GSettings* settings) {
  std::unique_ptr<gchar*, StrvFree> values(g_settings_get_strv(settings, GnomeKeybindingHotkeyBackend::kListKey));
  std::vector<std::string> list;
  for (gchar** value = values.get(); value && *value; ++value) list.emplace_back(*value);
  return list;
}

void writeList(GSettings* settings, const std::vector<std::string>& list) {
  std::vector<const gchar*> values;
  for (const std::string& path : list) values.push_back(path.c_str());
  // GSettings finds the end of the array by this null, so an empty list is written as a lone null.
  values.push_back(nullptr);
  g_settings_set_strv(settings, GnomeKeybindingHotkeyBackend::kListKey, values.data());
}

}  // namespace

GnomeCustomKeybinding::GnomeCustomKeybinding(Entry entry, GSettingsBackend* store, bool write)
    : entry_(std::move(entry)), store_(store ? G_SETTINGS_BACKEND(g_object_ref(store)) : nullptr) {
  if (!write) return;
  GObjectPtr<GSettings> custom =
      GnomeKeybindingHotkeyBackend::open(GnomeKeybindingHotkeyBackend::kEntrySchema, entry_.path.c_str(), store_.get());
  // The entry is filled in before its path is listed, so that a reader following the list does not
  // meet an empty shortcut.
  g_settings_set_string(custom.get(), "name", entry_.name.c_str());
  g_settings_set_string(custom.get(), "command", entry_.command.c_str());
  g_settings_set_string(custom.get(), "binding", entry_.binding.c_str());
  GObjectPtr<GSettings> keys =
      GnomeKeybindingHotkeyBackend::open(GnomeKeybindingHotkeyBackend::kSchema, nullptr, store_.get());
  auto list = readList(keys.get());
  // The path may still be listed, for instance after a run that ended without the destructor;
  // adding it again would list the shortcut twice.
  if (std::find(list.begin(), list.end(), entry_.path) == list.end()) {
    list.push_back(entry_.path);
    writeList(keys.get(), list);
  }
  // Written through before anything else (the settings daemon, a quit) reads them.
  g_settings_sync();
  registered_ = true;
  PLOG_INFO("GNOME shortcut {} added at {}", entry_.binding, entry_.path);
}

GnomeCustomKeybinding::~GnomeCustomKeybinding() {
  // A refused entry wrote nothing, and what is stored at its path may belong to another
  // registration.
  if (!registered_) return;
  GObjectPtr<GSettings> custom =
      GnomeKeybindingHotkeyBackend::open(GnomeKeybindingHotkeyBackend::kEntrySchema, entry_.path.c_str(), store_.get());
  GCharPtr binding(g_settings_get_string(custom.get(), "binding"));
  GCharPtr command(g_settings_get_string(custom.get(), "command"));
  if (entry_.binding != binding.get() || entry_.command != command.get()) {
    PLOG_INFO("GNOME shortcut at {} was written anew since; left as it is", entry_.path);
    return;
  }
  GObjectPtr<GSettings> keys =
      GnomeKeybindingHotkeyBackend::open(GnomeKeybindingHotkeyBackend::kSchema, nullptr, store_.get());
  auto list = readList(keys.get());
  // Takes out every occurrence and keeps the others in order: a, ours, b, ours becomes a, b.
  const auto end = std::remove(list.begin(), list.end(), entry_.path);
  if (end != list.end()) {
    list.erase(end, list.end());
    writeList(keys.get(), list);
  }
  // Reset only once the path is off the list, the reverse of the order in which it was added.
  for (const char* key : {"name", "command", "binding"}) g_settings_reset(custom.get(), key);
  g_settings_sync();
  PLOG_INFO("GNOME shortcut {} removed from {}", entry_.binding, entry_.path);
}

}  // namespace pictova
