#pragma once

#include <memory>
#include <optional>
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

  // The types a clipboard offers copied files as, and the one image type always read first.
  static constexpr const char* kURIListType = "text/uri-list";
  // What GNOME's and MATE's file managers offer: "copy" or "cut", then one URI a line.
  static constexpr const char* kCopiedFilesType = "x-special/gnome-copied-files";
  static constexpr const char* kPngType = "image/png";
  // Which of the offered types to read the copied files from: the URI list, else the file
  // manager's; none when neither is offered.
  static std::optional<std::string> fileListType(const std::vector<std::string>& offered);
  // Which of the offered types to read the image in: PNG, else the first gdk-pixbuf reads.
  static std::optional<std::string> imageType(const std::vector<std::string>& offered);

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
