// Writes a desktop entry from its template, with "@PICTOVA_IMAGE_MIME_TYPES@" replaced by the
// image types (image/...) gdk-pixbuf reads on the build machine, each followed by ";".
// Usage: pictova-image-mime-types TEMPLATE OUTPUT
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

// A set, because several loaders may name the same type: each is listed once, and the sorted order
// keeps the output independent of the order of the loaders.
std::set<std::string> readableImageTypes() {
  std::set<std::string> types;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item; item = item->next) {
    auto* format = static_cast<GdkPixbufFormat*>(item->data);
    if (gdk_pixbuf_format_is_disabled(format)) continue;
    gchar** mimeTypes = gdk_pixbuf_format_get_mime_types(format);
    // Loaders also name odd aliases ("text/ico", "application/ico"); only image types are ours.
    for (gchar** type = mimeTypes; type && *type; ++type)
      if (g_str_has_prefix(*type, "image/")) types.insert(*type);
    g_strfreev(mimeTypes);
  }
  // Frees only the list's nodes: the formats themselves belong to gdk-pixbuf.
  g_slist_free(formats);
  return types;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: pictova-image-mime-types TEMPLATE OUTPUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "pictova-image-mime-types: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::set<std::string> types = readableImageTypes();
  if (types.empty()) {
    std::fputs("pictova-image-mime-types: gdk-pixbuf reads no image type here\n", stderr);
    return 1;
  }
  std::string list;
  for (const std::string& type : types) list += type + ";";
  const std::string marker = "@PICTOVA_IMAGE_MIME_TYPES@";
  // The search goes on behind the inserted list. With "image/bmp;image/png;" (20 characters) put
  // in at 9, it resumes at 29, so inserted text is never searched again.
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + list.size()))
    text.replace(at, marker.size(), list);
  // The text goes to a neighbouring file first and is renamed once complete, so a failed write
  // leaves an earlier OUTPUT as it was. The inner block closes the stream before the rename.
  const std::string temporary = std::string(argv[2]) + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "pictova-image-mime-types: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "pictova-image-mime-types: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
