/*
 * Puts an image or a text on a GTK clipboard and hands over the data only when another program
 * asks for it. A factory builds the offer, install registers its target types and passes ownership
 * to the clipboard, and GTK then calls back with the offer as user data: onGet for each request,
 * onClear once the content is replaced. PNG bytes go out as they are, while other image formats
 * come from a pixbuf decoded on first need.
 */
#include "ui/ClipboardOffer.h"

#include <gtk/gtk.h>

#include <cstring>

#include "foundation/Log.h"

namespace pictova {
namespace {

// Registered with each target and handed back by GTK in onGet, so serve can choose the form of the
// answer without comparing type names.
enum TargetInfo : unsigned { kPngTarget = 1, kOtherImageTarget = 2, kTextTarget = 3 };

constexpr const char* kPngType = "image/png";

struct TargetListUnref {
  void operator()(GtkTargetList* list) const { gtk_target_list_unref(list); }
};
using TargetListPtr = std::unique_ptr<GtkTargetList, TargetListUnref>;

// "image/png" from our bytes first, then the types gdk-pixbuf converts the image to.
TargetListPtr imageTargets() {
  TargetListPtr list(gtk_target_list_new(nullptr, 0));
  GdkAtom png = gdk_atom_intern_static_string(kPngType);
  gtk_target_list_add(list.get(), png, 0, kPngTarget);
  // Collected in a list of its own so that PNG can be left out below; otherwise it would be
  // offered a second time, under the number that converts from the pixbuf.
  TargetListPtr converted(gtk_target_list_new(nullptr, 0));
  gtk_target_list_add_image_targets(converted.get(), kOtherImageTarget, TRUE);
  int count = 0;
  GtkTargetEntry* entries = gtk_target_table_new_from_list(converted.get(), &count);
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(entries[i].target, kPngType) != 0)
      gtk_target_list_add(list.get(), gdk_atom_intern(entries[i].target, FALSE), 0, kOtherImageTarget);
  }
  gtk_target_table_free(entries, count);
  return list;
}

TargetListPtr textTargets() {
  TargetListPtr list(gtk_target_list_new(nullptr, 0));
  gtk_target_list_add_text_targets(list.get(), kTextTarget);
  return list;
}

GdkPixbuf* pixbufFromPng(const std::vector<std::uint8_t>& png) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  GError* rawError = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &rawError);
  // A loader must be closed even after a failed write. The error slot is passed only if the write
  // succeeded, because a GError already set must not be overwritten.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &rawError : nullptr);
  GErrorPtr error(rawError);
  if (!written || !closed) {
    PLOG_WARNING("unable to decode the copied image for the clipboard: {}", error ? error->message : "unknown error");
    return nullptr;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // The loader owns its pixbuf and goes away on return, so the caller gets a reference of its own.
  return pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

}  // namespace

std::unique_ptr<ClipboardOffer> ClipboardOffer::forImage(std::shared_ptr<const std::vector<std::uint8_t>> png) {
  std::unique_ptr<ClipboardOffer> offer(new ClipboardOffer(Kind::image));
  offer->png_ = std::move(png);
  return offer;
}

std::unique_ptr<ClipboardOffer> ClipboardOffer::forText(std::string text) {
  std::unique_ptr<ClipboardOffer> offer(new ClipboardOffer(Kind::text));
  // With an explicit length, an embedded NUL also fails validation, and the repair then replaces
  // it like any other invalid byte.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    offer->text_ = std::move(text);
  } else {
    GCharPtr repaired(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    offer->text_ = repaired.get();
  }
  return offer;
}

ClipboardOffer::~ClipboardOffer() = default;

bool ClipboardOffer::install(GtkClipboard* clipboard, std::unique_ptr<ClipboardOffer> offer) {
  const bool image = offer->kind_ == Kind::image;
  TargetListPtr list = image ? imageTargets() : textTargets();
  int count = 0;
  GtkTargetEntry* entries = gtk_target_table_new_from_list(list.get(), &count);
  ClipboardOffer* raw = offer.release();
  // From here the clipboard owns the offer: onClear frees it when the content changes hands.
  const bool taken = gtk_clipboard_set_with_data(clipboard, entries, static_cast<unsigned>(count), onGet, onClear, raw);
  gtk_target_table_free(entries, count);
  if (!taken) {
    // When GTK refuses the content it ignores both callbacks, so onClear will not run and the
    // offer must be freed here.
    delete raw;
    return false;
  }
  // A clipboard manager keeps one type when we quit: the PNG for an image, UTF-8 for a text.
  const GtkTargetEntry kept{const_cast<gchar*>(image ? kPngType : "UTF8_STRING"), 0, 0};
  gtk_clipboard_set_can_store(clipboard, &kept, 1);
  return true;
}

void ClipboardOffer::onGet(GtkClipboard*, GtkSelectionData* data, unsigned info, void* self) {
  static_cast<ClipboardOffer*>(self)->serve(data, info);
}

void ClipboardOffer::onClear(GtkClipboard*, void* self) { delete static_cast<ClipboardOffer*>(self); }

void ClipboardOffer::serve(GtkSelectionData* data, unsigned info) {
  switch (info) {
    case kPngTarget:
      if (png_) {
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, png_->data(),
                               static_cast<int>(png_->size()));
      }
      break;
    case kOtherImageTarget:
      // If decoding fails nothing is set, and the requester receives no data.
      if (GdkPixbuf* image = pixbuf()) gtk_selection_data_set_pixbuf(data, image);
      break;
    case kTextTarget:
      gtk_selection_data_set_text(data, text_.c_str(), static_cast<int>(text_.size()));
      break;
    default:
      break;
  }
}

GdkPixbuf* ClipboardOffer::pixbuf() {
  // The decoded image is kept for later requests; after a failure the pointer stays empty, so the
  // next request decodes again.
  if (!pixbuf_ && png_) pixbuf_.reset(pixbufFromPng(*png_));
  return pixbuf_.get();
}

}  // namespace pictova
