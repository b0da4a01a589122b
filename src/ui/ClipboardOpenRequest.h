#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Clipboard.h"
#include "ui/GObjectPtr.h"

typedef struct _GtkClipboard GtkClipboard;
typedef struct _GCancellable GCancellable;

namespace pictova {

// One read of the clipboard for opening, step by step on GTK's asynchronous requests: the
// offered types; a copied file list (text/uri-list, else a file manager's copied files), whose
// first local file of an image type wins; else the
// image itself, as PNG when offered so, else in another type gdk-pixbuf reads. Frees itself when
// done; answers only while `alive` lives.
class ClipboardOpenRequest {
 public:
  static void start(GtkClipboard* clipboard, GCancellable* cancellable, std::weak_ptr<bool> alive,
                    OnceCallback<ClipboardOpenContent> completion);

  // The URIs of a file manager's copied files: an optional first line "copy" or "cut", then one
  // URI a line.
  static std::vector<std::string> copiedFileURIs(std::string_view text);
  // The local files among copied URIs: a remote address is no file we can open.
  static std::vector<std::string> localFiles(const std::vector<std::string>& uris);

  // The MIME types gdk-pixbuf can read here (PNG, JPEG, GIF, BMP, TIFF, SVG...).
  static std::vector<std::string> readableImageTypes();

 private:
  ClipboardOpenRequest(GtkClipboard* clipboard, GCancellable* cancellable, std::weak_ptr<bool> alive,
                       OnceCallback<ClipboardOpenContent> completion);

  static void onTargets(GtkClipboard* clipboard, void* atoms, int count, void* self);
  static void onURIs(GtkClipboard* clipboard, char** uris, void* self);
  static void onCopiedFiles(GtkClipboard* clipboard, void* data, void* self);
  static void onFileInfo(void* file, void* result, void* self);
  static void onContents(GtkClipboard* clipboard, void* data, void* self);

  bool abandoned() const;
  void takeFiles(const std::vector<std::string>& uris);
  void checkNextFile();
  void requestImage();
  void finish(ClipboardOpenContent content);

  GtkClipboard* clipboard_;
  GObjectPtr<GCancellable> cancellable_;
  std::weak_ptr<bool> alive_;
  OnceCallback<ClipboardOpenContent> completion_;
  std::vector<std::string> targets_;
  std::vector<std::string> files_;
  std::size_t nextFile_ = 0;
  std::string imageType_;
};

}  // namespace pictova
