/*
 * Builds a menu button whose entries pass the current picture to another application, a file
 * manager or a new mail. Each entry activates an action in the button's "share" group, which calls
 * openWith, showInFiles or email; these ask pictureFile_ for a file and do nothing when there is
 * none. The chooser and the D-Bus call finish later, possibly after the menu is destroyed, so
 * their callbacks carry their own copy of the path, while alive_ and cancellable_ tell them that
 * the menu has gone.
 */
#include "ui/ShareMenu.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "foundation/Log.h"
#include "ui/GuardedSignal.h"

namespace pictova {

namespace {

// Starts the program without waiting for it; true means only that it was launched. arguments must
// not be empty, as its first entry is the program, looked up in PATH.
bool spawnProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // argv borrows the strings' own buffers, so arguments must stay unchanged until the spawn call
  // returns.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  GError* rawError = nullptr;
  const bool started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                     &rawError);
  GErrorPtr error(rawError);
  if (!started) PLOG_WARNING("unable to start {}: {}", arguments.front(), error ? error->message : "unknown error");
  return started;
}

void addAction(GSimpleActionGroup* group, const char* name, std::weak_ptr<bool> alive, std::function<void()> run) {
  GObjectPtr<GSimpleAction> action(g_simple_action_new(name, nullptr));
  onSignal(action.get(), "activate", std::move(alive), std::move(run));
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action.get()));
}

std::string fileURI(const std::filesystem::path& file) {
  GObjectPtr<GFile> handle(g_file_new_for_path(file.c_str()));
  GCharPtr uri(g_file_get_uri(handle.get()));
  return uri ? uri.get() : std::string();
}

}  // namespace

ShareMenu::ShareMenu(GtkWindow* window, PictureFile pictureFile, Spawn spawn)
    : window_(window),
      pictureFile_(std::move(pictureFile)),
      spawn_(spawn ? std::move(spawn) : Spawn(spawnProgram)),
      cancellable_(g_cancellable_new()) {
  GCharPtr xdgEmail(g_find_program_in_path("xdg-email"));
  emailAvailable_ = xdgEmail != nullptr;

  GObjectPtr<GSimpleActionGroup> actions(g_simple_action_group_new());
  addAction(actions.get(), "open-with", alive_, [this] { openWith(); });
  addAction(actions.get(), "show-in-files", alive_, [this] { showInFiles(); });
  if (emailAvailable_) addAction(actions.get(), "email", alive_, [this] { email(); });

  GObjectPtr<GMenu> menu(g_menu_new());
  // The "share." prefix must match the name the group is inserted under below, or the entries find
  // no action.
  g_menu_append(menu.get(), "_Open With…", "share.open-with");
  g_menu_append(menu.get(), "Show in _Files", "share.show-in-files");
  if (emailAvailable_) g_menu_append(menu.get(), "_E-mail…", "share.email");

  // Sinking the floating reference makes this object an owner, so button_ stays valid after its
  // container drops it, until the destructor.
  button_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_button_new()));
  gtk_button_set_image(GTK_BUTTON(button_), gtk_image_new_from_icon_name("send-to-symbolic", GTK_ICON_SIZE_BUTTON));
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button_), G_MENU_MODEL(menu.get()));
  gtk_widget_insert_action_group(button_, "share", G_ACTION_GROUP(actions.get()));
  gtk_widget_set_tooltip_text(button_, "Share the picture");
  if (AtkObject* accessible = gtk_widget_get_accessible(button_)) atk_object_set_name(accessible, "Share");
  gtk_widget_set_focus_on_click(button_, FALSE);
  gtk_widget_set_sensitive(button_, FALSE);
}

ShareMenu::~ShareMenu() {
  *alive_ = false;
  // A ShowItems call still waiting ends as cancelled, and onShown then opens nothing.
  g_cancellable_cancel(cancellable_.get());
  if (chooser_) gtk_widget_destroy(chooser_);
  gtk_widget_destroy(button_);
  g_object_unref(button_);
}

void ShareMenu::setEnabled(bool enabled) { gtk_widget_set_sensitive(button_, enabled); }

void ShareMenu::openWith() {
  const auto file = pictureFile_();
  if (!file) return;
  if (chooser_) gtk_widget_destroy(chooser_);
  GObjectPtr<GFile> handle(g_file_new_for_path(file->c_str()));
  chooser_ = gtk_app_chooser_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                        handle.get());
  struct Response {
    std::weak_ptr<bool> alive;
    ShareMenu* menu;
    std::filesystem::path file;
    static void chosen(GtkDialog* dialog, int response, gpointer data) {
      auto* r = static_cast<Response*>(data);
      // Taken before the dialog is destroyed, with a reference of its own. Any answer but OK
      // leaves app null and only closes the dialog.
      GObjectPtr<GAppInfo> app(response == GTK_RESPONSE_OK ? gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog))
                                                           : nullptr);
      // The menu is touched only if it still lives and still points at this dialog; the launch
      // below needs just the file and the application.
      if (auto alive = r->alive.lock(); alive && *alive && r->menu->chooser_ == GTK_WIDGET(dialog)) {
        r->menu->chooser_ = nullptr;
      }
      // Copied out first, because r belongs to the signal connection, which goes with the dialog.
      const std::filesystem::path file = r->file;
      gtk_widget_destroy(GTK_WIDGET(dialog));
      if (!app) return;
      GObjectPtr<GFile> handle(g_file_new_for_path(file.c_str()));
      GList files{};
      files.data = handle.get();
      GError* rawError = nullptr;
      if (!g_app_info_launch(app.get(), &files, nullptr, &rawError)) {
        GErrorPtr error(rawError);
        PLOG_WARNING("unable to open the picture with {}: {}", g_app_info_get_name(app.get()),
                     error ? error->message : "unknown error");
      }
    }
  };
  g_signal_connect_data(chooser_, "response", G_CALLBACK(&Response::chosen), new Response{alive_, this, *file},
                        [](gpointer data, GClosure*) { delete static_cast<Response*>(data); }, GConnectFlags(0));
  gtk_widget_show(chooser_);
}

void ShareMenu::showInFiles() {
  const auto file = pictureFile_();
  if (!file) return;
  GError* rawError = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
  GErrorPtr error(rawError);
  // Travels as raw user data; onShown takes ownership on both paths, the direct call without a bus
  // included.
  auto* folder = new std::filesystem::path(file->parent_path());
  if (!bus) {
    onShown(nullptr, nullptr, folder);
    return;
  }
  const char* uris[] = {nullptr, nullptr};
  const std::string uri = fileURI(*file);
  uris[0] = uri.c_str();
  // The variant copies the URI, so the locals may go out of scope while the call runs. After 5000
  // ms without an answer the call fails and onShown falls back to the folder.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_.get(),
                         reinterpret_cast<GAsyncReadyCallback>(&ShareMenu::onShown), folder);
}

// Static and free of the menu's members, since it may run after the destructor. A null source
// means there was no session bus and leads straight to opening the folder in its default
// application.
void ShareMenu::onShown(void* source, void* result, void* data) {
  std::unique_ptr<std::filesystem::path> folder(static_cast<std::filesystem::path*>(data));
  if (source) {
    GError* rawError = nullptr;
    std::unique_ptr<GVariant, decltype(&g_variant_unref)> reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), static_cast<GAsyncResult*>(result), &rawError),
        g_variant_unref);
    GErrorPtr error(rawError);
    if (reply) return;
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    PLOG_INFO("no file manager answered on the session bus ({}): opening the folder instead",
              error ? error->message : "no reply");
  }
  GError* rawError = nullptr;
  if (!g_app_info_launch_default_for_uri(fileURI(*folder).c_str(), nullptr, &rawError)) {
    GErrorPtr error(rawError);
    PLOG_WARNING("unable to show {}: {}", folder->string(), error ? error->message : "unknown error");
  }
}

std::vector<std::string> ShareMenu::emailCommand(const std::filesystem::path& file) {
  return {"xdg-email", "--attach", file.string()};
}

void ShareMenu::email() {
  if (!emailAvailable_) return;
  if (const auto file = pictureFile_()) spawn_(emailCommand(*file));
}

}  // namespace pictova
