#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/GObjectPtr.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GCancellable GCancellable;

namespace pictova {

// The editor's share button: the places its picture can go from the desktop. "Open With…"
// another application chosen in the desktop's application chooser, "Show in Files" (the picture
// selected in the file manager) and "E-mail…" (a new mail with the picture attached, through
// xdg-email, offered only where it is installed). Each first writes the editor's up-to-date
// picture to a private file. Main thread only.
class ShareMenu {
 public:
  // The picture as a file, or none when the editor has no up-to-date picture (logged by it).
  using PictureFile = std::function<std::optional<std::filesystem::path>()>;
  // How a program is started, for tests: the argument vector; false when it could not start.
  using Spawn = std::function<bool(const std::vector<std::string>&)>;

  ShareMenu(GtkWindow* window, PictureFile pictureFile, Spawn spawn = {});
  ~ShareMenu();
  ShareMenu(const ShareMenu&) = delete;
  ShareMenu& operator=(const ShareMenu&) = delete;

  GtkWidget* widget() const { return button_; }
  // Sensitive only while the editor's picture is up to date.
  void setEnabled(bool enabled);

  void openWith();
  void showInFiles();
  void email();
  bool emailAvailable() const { return emailAvailable_; }
  // The application chooser while it is open (tests).
  GtkWidget* chooser() const { return chooser_; }

  // xdg-email's arguments for a mail with the file attached.
  static std::vector<std::string> emailCommand(const std::filesystem::path& file);

 private:
  static void onShown(void* source, void* result, void* data);

  GtkWindow* window_;
  PictureFile pictureFile_;
  Spawn spawn_;
  GtkWidget* button_ = nullptr;
  GtkWidget* chooser_ = nullptr;
  bool emailAvailable_ = false;
  GObjectPtr<GCancellable> cancellable_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pictova
