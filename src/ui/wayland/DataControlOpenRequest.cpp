/*
 * Works through the clipboard's types to one ClipboardOpenContent: begin() chooses between a file
 * list and the image, checkNextFile() tries the listed files in turn, and requestImage() is the
 * fallback when no file wins. Each step starts one asynchronous operation whose callback starts
 * the next, so the steps never overlap. Every path ends in finish(), which deletes the object, so
 * no member may be touched after calling it. Steps that go on to use the device check alive_
 * first, because the device may be gone by then.
 */
#include "ui/wayland/DataControlOpenRequest.h"

#include <gio/gio.h>

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/MainQueue.h"
#include "image/ImageDecoder.h"
#include "ui/ClipboardOpenRequest.h"
#include "ui/GObjectPtr.h"
#include "ui/wayland/DataControlDevice.h"
#include "ui/wayland/PipeReader.h"

namespace pictova {
namespace {

// The URIs of a text/uri-list: one a line, lines starting with "#" are comments.
std::vector<std::string> uriList(const std::vector<std::uint8_t>& bytes) {
  // The copy adds the terminating NUL that GLib needs; a NUL inside the data would end the list
  // there.
  const std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> uris;
  char** list = g_uri_list_extract_uris(text.c_str());
  for (char** uri = list; uri && *uri; ++uri) uris.emplace_back(*uri);
  g_strfreev(list);
  return uris;
}

}  // namespace

void DataControlOpenRequest::start(DataControlDevice& device, MainQueue& queue, WeakGuard::Token alive,
                                   OnceCallback<ClipboardOpenContent> completion) {
  // The request owns itself: only the pending callback holds the pointer, until finish() deletes
  // it.
  auto* request = new DataControlOpenRequest(device, queue, std::move(alive), std::move(completion));
  // Even an empty clipboard is answered on a later turn.
  queue.post([request] { request->begin(); });
}

DataControlOpenRequest::DataControlOpenRequest(DataControlDevice& device, MainQueue& queue, WeakGuard::Token alive,
                                               OnceCallback<ClipboardOpenContent> completion)
    : device_(device), queue_(queue), alive_(std::move(alive)), completion_(std::move(completion)) {}

void DataControlOpenRequest::begin() {
  // The owner can go away between start() and this turn; finish() then only frees the request.
  if (!WeakGuard::isAlive(alive_)) return finish({});
  // Kept for requestImage(), which may run several turns later. If the clipboard has changed by
  // then, receive() gives -1 for a type it no longer holds, and that ends as a failed read.
  types_ = device_.selectionTypes();
  if (auto type = ClipboardOpenRequest::fileListType(types_)) return readFileList(*type);
  requestImage();
}

void DataControlOpenRequest::readFileList(const std::string& type) {
  // The lambda copies the type, since the reference points into a local of begin() that is gone
  // when the bytes arrive.
  PipeReader::start(device_.receive(type), kMaxFileListBytes, kStallSeconds, queue_,
                    [this, type](std::optional<std::vector<std::uint8_t>> bytes) {
                      if (!WeakGuard::isAlive(alive_)) return finish({});
                      // A list that could not be read counts as an empty one, so the image still
                      // gets its chance.
                      if (!bytes) return takeFiles({});
                      if (type == ClipboardOpenRequest::kURIListType) return takeFiles(uriList(*bytes));
                      takeFiles(ClipboardOpenRequest::copiedFileURIs(
                          std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
                    });
}

void DataControlOpenRequest::takeFiles(const std::vector<std::string>& uris) {
  for (auto& file : ClipboardOpenRequest::localFiles(uris)) files_.push_back(std::move(file));
  checkNextFile();
}

void DataControlOpenRequest::checkNextFile() {
  if (nextFile_ >= files_.size()) return requestImage();
  GObjectPtr<GFile> file(g_file_new_for_path(files_[nextFile_].c_str()));
  // Asynchronous, so a slow disk or network mount does not hold up the main loop. GIO keeps its
  // own reference to the file while the query runs.
  g_file_query_info_async(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                          G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
                          reinterpret_cast<GAsyncReadyCallback>(onFileInfo), this);
}

void DataControlOpenRequest::onFileInfo(void* file, void* result, void* data) {
  auto* self = static_cast<DataControlOpenRequest*>(data);
  GError* rawError = nullptr;
  // The result is collected before the alive check, so the info or error is freed on every path.
  GObjectPtr<GFileInfo> info(g_file_query_info_finish(G_FILE(file), static_cast<GAsyncResult*>(result), &rawError));
  GErrorPtr error(rawError);
  if (!WeakGuard::isAlive(self->alive_)) return self->finish({});
  // The index moves on before the file is judged, so checkNextFile() below goes to the next one.
  // With a folder and then a PNG, it goes from 0 to 1, the folder is passed over, and the PNG at 1
  // wins if PNG is among the readable types.
  const std::string& path = self->files_[self->nextFile_++];
  if (info && g_file_info_get_file_type(info.get()) == G_FILE_TYPE_REGULAR) {
    const char* contentType = g_file_info_get_content_type(info.get());
    GCharPtr mimeType(contentType ? g_content_type_get_mime_type(contentType) : nullptr);
    const auto readable = ClipboardOpenRequest::readableImageTypes();
    if (mimeType && std::find(readable.begin(), readable.end(), mimeType.get()) != readable.end()) {
      ClipboardOpenContent content;
      content.imageFile = path;
      return self->finish(std::move(content));
    }
  } else if (error) {
    // Only a failed query is logged; folders and files of other types are passed over silently.
    PLOG_DEBUG("copied file {} not usable: {}", log::quoted(path), error->message);
  }
  self->checkNextFile();
}

void DataControlOpenRequest::requestImage() {
  const auto chosen = ClipboardOpenRequest::imageType(types_);
  if (!chosen) return finish({});
  const std::string type = *chosen;
  PipeReader::start(device_.receive(type), std::size_t(kMaxImageFileBytes), kStallSeconds, queue_,
                    [this, type](std::optional<std::vector<std::uint8_t>> bytes) {
                      ClipboardOpenContent content;
                      // An empty transfer is treated like a failed one: the content goes out
                      // without an image.
                      if (bytes && !bytes->empty()) {
                        content.image = ClipboardImageData{type, std::move(*bytes)};
                      } else {
                        PLOG_DEBUG("the clipboard's {} could not be read", type);
                      }
                      finish(std::move(content));
                    });
}

void DataControlOpenRequest::finish(ClipboardOpenContent content) {
  // Filled in on every ending, so the receiver also gets the copied files when an image was found
  // or nothing was.
  content.copiedFiles.assign(files_.begin(), files_.end());
  if (WeakGuard::isAlive(alive_)) completion_(std::move(content));
  delete this;
}

}  // namespace pictova
