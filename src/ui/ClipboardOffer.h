#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/GObjectPtr.h"

typedef struct _GtkClipboard GtkClipboard;
typedef struct _GtkSelectionData GtkSelectionData;
typedef struct _GdkPixbuf GdkPixbuf;

namespace pictova {

// What we put on the clipboard, and the answers to the programs that paste it: an image as
// "image/png" (the bytes we were given) and every other image type gdk-pixbuf writes, or a text
// in every text type. An image is held as its PNG only, a fraction of its pixels' size for a
// screenshot: the other types are made from it on their first request. Once installed it belongs to the clipboard, which frees it when the
// content changes hands, so it outlives whoever wrote it.
class ClipboardOffer {
 public:
  static std::unique_ptr<ClipboardOffer> forImage(std::shared_ptr<const std::vector<std::uint8_t>> png);
  static std::unique_ptr<ClipboardOffer> forText(std::string text);
  ~ClipboardOffer();
  ClipboardOffer(const ClipboardOffer&) = delete;
  ClipboardOffer& operator=(const ClipboardOffer&) = delete;

  // Takes the clipboard with this offer and tells a clipboard manager which type to keep when the
  // program quits. False when the clipboard could not be taken (the offer is then dropped).
  static bool install(GtkClipboard* clipboard, std::unique_ptr<ClipboardOffer> offer);

 private:
  enum class Kind { image, text };
  ClipboardOffer(Kind kind) : kind_(kind) {}

  static void onGet(GtkClipboard* clipboard, GtkSelectionData* data, unsigned info, void* self);
  static void onClear(GtkClipboard* clipboard, void* self);
  void serve(GtkSelectionData* data, unsigned info);
  GdkPixbuf* pixbuf();

  Kind kind_;
  std::shared_ptr<const std::vector<std::uint8_t>> png_;
  GObjectPtr<GdkPixbuf> pixbuf_;  // made on the first request for a type other than PNG
  std::string text_;
};

}  // namespace pictova
