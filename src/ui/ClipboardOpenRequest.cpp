/*
 * Works out what a clipboard holds for opening by chaining asynchronous GTK and GIO requests. A
 * heap-allocated request first asks for the offered types, then reads a copied file list when
 * there is one and checks its local files in order, and falls back to image bytes when no file
 * qualifies. The object itself is the user data of the callbacks, so its fields carry the state
 * from step to step. Every path ends in finish, which deletes the object, so nothing may touch it
 * afterwards.
 */
#include "ui/ClipboardOpenRequest.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "foundation/Log.h"

namespace pictova {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Nothing keeps the pointer but the pending callback: the request owns itself until finish deletes
// it.
void ClipboardOpenRequest::start(GtkClipboard* clipboard, GCancellable* cancellable, std::weak_ptr<bool> alive,
                                 OnceCallback<ClipboardOpenContent> completion) {
  auto* request = new ClipboardOpenRequest(clipboard, cancellable, std::move(alive), std::move(completion));
  gtk_clipboard_request_targets(clipboard, reinterpret_cast<GtkClipboardTargetsReceivedFunc>(onTargets), request);
}

// Takes its own reference on the cancellable, since the caller may drop its reference while a
// query is still running.
ClipboardOpenRequest::ClipboardOpenRequest(GtkClipboard* clipboard, GCancellable* cancellable,
                                           std::weak_ptr<bool> alive, OnceCallback<ClipboardOpenContent> completion)
    : clipboard_(clipboard),
      cancellable_(G_CANCELLABLE(g_object_ref(cancellable))),
      alive_(std::move(alive)),
      completion_(std::move(completion)) {}

// True once the caller's token is gone or has been set to false. Callbacks test it before starting
// another step.
bool ClipboardOpenRequest::abandoned() const {
  auto alive = alive_.lock();
  return !alive || !*alive;
}

void ClipboardOpenRequest::onTargets(GtkClipboard*, void* atoms, int count, void* data) {
  auto* self = static_cast<ClipboardOpenRequest*>(data);
  if (self->abandoned()) return self->finish({});
  auto* targets = static_cast<GdkAtom*>(atoms);
  // A failed request gives no atoms and a count that is not positive, so the loop is skipped and
  // the request ends through requestImage with empty content.
  for (int i = 0; i < count; ++i) {
    GCharPtr name(gdk_atom_name(targets[i]));
    if (name) self->targets_.emplace_back(name.get());
  }
  const auto files = fileListType(self->targets_);
  if (files == kURIListType) {
    gtk_clipboard_request_uris(self->clipboard_, onURIs, self);
  } else if (files == kCopiedFilesType) {
    gtk_clipboard_request_contents(self->clipboard_, gdk_atom_intern_static_string(kCopiedFilesType),
                                   reinterpret_cast<GtkClipboardReceivedFunc>(onCopiedFiles), self);
  } else {
    self->requestImage();
  }
}

void ClipboardOpenRequest::onURIs(GtkClipboard*, char** uris, void* data) {
  // The list stays GTK's.
  auto* self = static_cast<ClipboardOpenRequest*>(data);
  if (self->abandoned()) return self->finish({});
  std::vector<std::string> list;
  // The array may be null when the list could not be read. The empty list then leads through
  // takeFiles to the image.
  for (char** uri = uris; uri && *uri; ++uri) list.emplace_back(*uri);
  self->takeFiles(list);
}

void ClipboardOpenRequest::onCopiedFiles(GtkClipboard*, void* selection, void* data) {
  auto* self = static_cast<ClipboardOpenRequest*>(data);
  if (self->abandoned()) return self->finish({});
  auto* contents = static_cast<GtkSelectionData*>(selection);
  // Missing contents count as -1, the length GTK reports for a failed read, so the one test for a
  // positive length covers failed and empty reads.
  const int length = contents ? gtk_selection_data_get_length(contents) : -1;
  std::vector<std::string> list;
  if (length > 0) {
    const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(contents));
    list = copiedFileURIs(std::string_view(bytes, static_cast<std::size_t>(length)));
  }
  self->takeFiles(list);
}

std::vector<std::string> ClipboardOpenRequest::readableImageTypes() {
  std::vector<std::string> types;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item; item = item->next) {
    auto* format = static_cast<GdkPixbufFormat*>(item->data);
    if (gdk_pixbuf_format_is_disabled(format)) continue;
    char** mimeTypes = gdk_pixbuf_format_get_mime_types(format);
    for (char** type = mimeTypes; type && *type; ++type) types.emplace_back(*type);
    g_strfreev(mimeTypes);
  }
  // Frees only the list cells: the formats belong to gdk-pixbuf, while the MIME type arrays above
  // are ours to free.
  g_slist_free(formats);
  return types;
}

std::vector<std::string> ClipboardOpenRequest::copiedFileURIs(std::string_view text) {
  std::vector<std::string> uris;
  bool first = true;
  while (!text.empty()) {
    // Without a newline, find gives npos; the minimum turns that into the rest of the text, so a
    // last line without a line break still counts.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.remove_suffix(1);
    // Only the very first line can be the operation; a later "copy" is kept as an entry.
    const bool operation = first && (line == "copy" || line == "cut");
    first = false;
    if (operation || line.empty() || line.front() == '#') continue;
    uris.emplace_back(line);
  }
  return uris;
}

std::vector<std::string> ClipboardOpenRequest::localFiles(const std::vector<std::string>& uris) {
  std::vector<std::string> files;
  for (const std::string& uri : uris) {
    GCharPtr path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    if (path) files.emplace_back(path.get());
  }
  return files;
}

void ClipboardOpenRequest::takeFiles(const std::vector<std::string>& uris) {
  for (auto& file : localFiles(uris)) files_.push_back(std::move(file));
  checkNextFile();
}

// Queries one file at a time, so the order of the list decides which image wins. An empty or
// exhausted list moves on to the image.
void ClipboardOpenRequest::checkNextFile() {
  if (nextFile_ >= files_.size()) return requestImage();
  GObjectPtr<GFile> file(g_file_new_for_path(files_[nextFile_].c_str()));
  g_file_query_info_async(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                          G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, cancellable_.get(),
                          reinterpret_cast<GAsyncReadyCallback>(onFileInfo), this);
}

void ClipboardOpenRequest::onFileInfo(void* file, void* result, void* data) {
  auto* self = static_cast<ClipboardOpenRequest*>(data);
  GError* rawError = nullptr;
  // The result is collected before the abandoned test so that the info and the error are owned and
  // freed on either path.
  GObjectPtr<GFileInfo> info(
      g_file_query_info_finish(G_FILE(file), static_cast<GAsyncResult*>(result), &rawError));
  GErrorPtr error(rawError);
  if (self->abandoned()) return self->finish({});
  // Advances before the checks, so checkNextFile below moves on. With notes.txt and photo.png,
  // index 0 fails on its type and index 1 supplies imageFile. The reference stays valid because
  // files_ no longer changes once the checks begin.
  const std::string& path = self->files_[self->nextFile_++];
  if (info && g_file_info_get_file_type(info.get()) == G_FILE_TYPE_REGULAR) {
    const char* contentType = g_file_info_get_content_type(info.get());
    GCharPtr mimeType(contentType ? g_content_type_get_mime_type(contentType) : nullptr);
    if (mimeType && contains(readableImageTypes(), mimeType.get())) {
      ClipboardOpenContent content;
      content.imageFile = path;
      return self->finish(std::move(content));
    }
  } else if (error) {
    PLOG_DEBUG("copied file {} not usable: {}", path, error->message);
  }
  self->checkNextFile();
}

std::optional<std::string> ClipboardOpenRequest::fileListType(const std::vector<std::string>& offered) {
  if (contains(offered, kURIListType)) return kURIListType;
  if (contains(offered, kCopiedFilesType)) return kCopiedFilesType;
  return std::nullopt;
}

std::optional<std::string> ClipboardOpenRequest::imageType(const std::vector<std::string>& offered) {
  if (contains(offered, kPngType)) return kPngType;
  const auto readable = readableImageTypes();
  // Searches in the order of the offer, so the clipboard owner's first readable type is taken, not
  // gdk-pixbuf's first.
  auto found = std::find_if(offered.begin(), offered.end(),
                            [&](const std::string& type) { return contains(readable, type); });
  if (found == offered.end()) return std::nullopt;
  return *found;
}

void ClipboardOpenRequest::requestImage() {
  auto type = imageType(targets_);
  if (!type) return finish({});
  // Kept in a field because onContents needs the type to label the bytes it receives.
  imageType_ = *type;
  gtk_clipboard_request_contents(clipboard_, gdk_atom_intern(imageType_.c_str(), FALSE),
                                 reinterpret_cast<GtkClipboardReceivedFunc>(onContents), this);
}

void ClipboardOpenRequest::onContents(GtkClipboard*, void* selection, void* data) {
  auto* self = static_cast<ClipboardOpenRequest*>(data);
  auto* contents = static_cast<GtkSelectionData*>(selection);
  ClipboardOpenContent content;
  const int length = contents ? gtk_selection_data_get_length(contents) : -1;
  if (length > 0) {
    const guchar* bytes = gtk_selection_data_get_data(contents);
    // Copies the bytes, as the selection data is GTK's and lasts only for the callback.
    content.image = ClipboardImageData{self->imageType_, std::vector<std::uint8_t>(bytes, bytes + length)};
  } else {
    PLOG_DEBUG("the clipboard's {} could not be read", self->imageType_);
  }
  self->finish(std::move(content));
}

// The local files found go along with any result, even when none was an image. An abandoned
// request skips the completion but is still deleted.
void ClipboardOpenRequest::finish(ClipboardOpenContent content) {
  content.copiedFiles.assign(files_.begin(), files_.end());
  if (!abandoned()) completion_(std::move(content));
  delete this;
}

}  // namespace pictova
