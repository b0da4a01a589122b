/*
 * Runs native file choosers without blocking and answers each through a callback. The three panel
 * methods configure a chooser, adapt the caller's completion to one common form that takes a list
 * of paths, and pass both to run(), which records them in open_ and shows the chooser. The answer
 * arrives through onResponse() on the main loop, or through the destructor, and both routes end in
 * close(). There the record leaves open_ before the completion runs, so a panel is answered once.
 */
#include "ui/GtkFilePanels.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "ui/GObjectPtr.h"

namespace pictova {

// The signal handler gets the raw address of this record, so it must not move while the chooser is
// open; that is why open_ holds it by unique_ptr.
struct GtkFilePanels::OpenPanel {
  GtkFilePanels* owner;
  GObjectPtr<GtkFileChooserNative> chooser;
  std::function<void(std::vector<std::filesystem::path>)> finish;
};

GtkFilePanels::GtkFilePanels(GtkWindow* parent) : parent_(parent) {
  // GObject sets parent_ to null when the window goes first, so a later panel opens without a
  // parent. It writes to the address of this member, which therefore has to stay valid until the
  // destructor unregisters it.
  if (parent_) g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
}

// close() takes the front record out before it runs the completion, so the loop advances. A panel
// opened by such a completion is closed by the same loop.
GtkFilePanels::~GtkFilePanels() {
  while (!open_.empty()) close(open_.front().get(), {});
  if (parent_) g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
}

void GtkFilePanels::runSavePanel(const SavePanelRequest& request,
                                 OnceCallback<std::optional<std::filesystem::path>> completion) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(request.title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* fileChooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(fileChooser, FALSE);
  gtk_file_chooser_set_create_folders(fileChooser, TRUE);
  if (request.startingFolder) gtk_file_chooser_set_current_folder(fileChooser, request.startingFolder->c_str());
  gtk_file_chooser_set_current_name(fileChooser, request.suggestedName.c_str());
  run(chooser, [completion = std::move(completion)](std::vector<std::filesystem::path> chosen) {
    completion(chosen.empty() ? std::nullopt : std::optional(chosen.front()));
  });
}

void GtkFilePanels::runFolderPanel(const FolderPanelRequest& request,
                                   OnceCallback<std::optional<std::filesystem::path>> completion) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      request.title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  GtkFileChooser* fileChooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_create_folders(fileChooser, request.canCreateFolders);
  gtk_file_chooser_set_show_hidden(fileChooser, FALSE);
  if (request.startingFolder) gtk_file_chooser_set_current_folder(fileChooser, request.startingFolder->c_str());
  run(chooser, [completion = std::move(completion)](std::vector<std::filesystem::path> chosen) {
    completion(chosen.empty() ? std::nullopt : std::optional(chosen.front()));
  });
}

void GtkFilePanels::runOpenPanel(const OpenPanelRequest& request,
                                 OnceCallback<std::vector<std::filesystem::path>> completion) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(request.title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* fileChooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fileChooser, request.allowsMultipleSelection);
  gtk_file_chooser_set_show_hidden(fileChooser, FALSE);
  if (request.imagesOnly) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
    gtk_file_filter_set_name(filter, "Images");
    gtk_file_filter_add_pixbuf_formats(filter);
    gtk_file_chooser_add_filter(fileChooser, filter);
  }
  run(chooser, [completion = std::move(completion)](std::vector<std::filesystem::path> chosen) {
    completion(std::move(chosen));
  });
}

void GtkFilePanels::run(GtkFileChooserNative* chooser,
                        std::function<void(std::vector<std::filesystem::path>)> finish) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto panel = std::make_unique<OpenPanel>(OpenPanel{this, GObjectPtr<GtkFileChooserNative>(chooser), std::move(finish)});
  g_signal_connect(chooser, "response", G_CALLBACK(onResponse), panel.get());
  // The record is listed before the chooser is shown, because close() gives no answer for a panel
  // it cannot find in open_.
  open_.push_back(std::move(panel));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkFilePanels::onResponse(GtkFileChooserNative* chooser, int response, void* data) {
  auto* panel = static_cast<OpenPanel*>(data);
  std::vector<std::filesystem::path> chosen;
  // A response other than accept leaves the list empty, which the completions read as cancelled.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser));
    for (GSList* item = files; item; item = item->next) {
      // g_file_get_path() gives null for a file with no local path. Such a file is skipped, so a
      // choice of nothing else also counts as cancelled.
      GCharPtr path(g_file_get_path(G_FILE(item->data)));
      if (path) chosen.emplace_back(path.get());
    }
    g_slist_free_full(files, g_object_unref);
  }
  panel->owner->close(panel, std::move(chosen));
}

void GtkFilePanels::close(OpenPanel* panel, std::vector<std::filesystem::path> chosen) {
  auto found = std::find_if(open_.begin(), open_.end(), [&](const auto& held) { return held.get() == panel; });
  if (found == open_.end()) return;
  std::unique_ptr<OpenPanel> closing = std::move(*found);
  open_.erase(found);
  // The handler goes before the record does; a response emitted later would otherwise reach
  // onResponse() with a freed pointer.
  g_signal_handlers_disconnect_by_data(closing->chooser.get(), closing.get());
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(closing->chooser.get()));
  // The completion is moved out so that the panel can be freed first. It runs last and may open
  // another panel, since nothing after it here touches a member.
  auto finish = std::move(closing->finish);
  // Dropping the last reference inside the response signal is how GTK means it to be used.
  closing.reset();
  finish(std::move(chosen));
}

}  // namespace pictova
