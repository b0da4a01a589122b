/*
 * Paints a bezel with cairo and lays out its text with Pango. draw fills the rounded shape, asks
 * layout for the rectangles and the font size, then paints the icon and the message inside them.
 * layout leaves the arithmetic to layoutBezel and lends it a closure that measures the message.
 * Measuring and painting both build their text through messageLayout, so the lines wrap the same
 * way in both. The parameters are held by reference and must outlive the view.
 */
#include "ui/BezelContentView.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "ui/GObjectPtr.h"

namespace pictova {
namespace {

struct FontDescriptionFree {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// The dark material behind the tint. Without a compositor there is nothing to blend with, so the
// square is drawn in the colour it has over an average desktop.
constexpr BezelColor kMaterial{0.12, 0.12, 0.13, 0.78};
constexpr BezelColor kOpaqueMaterial{0.17, 0.17, 0.18, 1.0};
constexpr double kMessageAlphaFactor = 0.8;

// Pango expects valid UTF-8. Validation with an explicit length also rejects an embedded NUL, and
// the repair puts replacement characters where the bad bytes were, so the text can be passed on
// NUL-terminated.
std::string validText(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  GCharPtr repaired(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return repaired.get();
}

// The message wrapped at `width` points, centred, in the message font at `size` points.
GObjectPtr<PangoLayout> messageLayout(PangoContext* context, const BezelParameters& parameters, double size,
                                      double width) {
  GObjectPtr<PangoLayout> layout(pango_layout_new(context));
  // Without a family the context's own font is copied and only its size changes; with one, the
  // description starts blank and carries just family and size.
  FontDescriptionPtr font(parameters.messageLabelFont.family.empty()
                              ? pango_font_description_copy(pango_context_get_font_description(context))
                              : pango_font_description_new());
  if (!parameters.messageLabelFont.family.empty())
    pango_font_description_set_family(font.get(), parameters.messageLabelFont.family.c_str());
  // Points here are the window's logical pixels, the unit of the bezel's 200-point square.
  pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  // Pango counts in 1/1024 of a unit: a width of 168 becomes 172032.
  pango_layout_set_width(layout.get(), static_cast<int>(std::lround(width * PANGO_SCALE)));
  // A word too long for a line of its own is broken between characters instead of running past the
  // width.
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout.get(), validText(parameters.messageText).c_str(), -1);
  return layout;
}

void setColor(cairo_t* cr, const BezelColor& color, double alphaFactor = 1.0) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * alphaFactor);
}

}  // namespace

void BezelContentView::roundedRectanglePath(cairo_t* cr, const BezelRect& rect, double radius) {
  // A radius above half a side would make the corner arcs overlap: 30 on a 40 by 100 rectangle
  // becomes 20.
  radius = std::min({radius, rect.width / 2, rect.height / 2});
  constexpr double pi = std::numbers::pi;
  // Starts a separate sub-path, otherwise cairo would draw a line from the current point to the
  // first arc. With y growing downwards the angles run clockwise from the top right corner, and
  // cairo_arc adds the straight edges between the arcs itself.
  cairo_new_sub_path(cr);
  cairo_arc(cr, rect.maxX() - radius, rect.y + radius, radius, -pi / 2, 0);
  cairo_arc(cr, rect.maxX() - radius, rect.maxY() - radius, radius, 0, pi / 2);
  cairo_arc(cr, rect.x + radius, rect.maxY() - radius, radius, pi / 2, pi);
  cairo_arc(cr, rect.x + radius, rect.y + radius, radius, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

BezelLayout BezelContentView::layout(PangoContext* context, const BezelRect& bounds) const {
  std::optional<BezelExtent> iconSize;
  // An icon without a pixbuf counts as no icon. draw relies on this: it dereferences the pixbuf
  // whenever the layout has an icon rectangle.
  if (parameters_.icon && parameters_.icon->pixbuf) iconSize = parameters_.icon->size;
  const auto measure = [&](double size, double width) {
    GObjectPtr<PangoLayout> layout = messageLayout(context, parameters_, size, width);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return static_cast<double>(logical.height) / PANGO_SCALE;
  };
  return layoutBezel(bounds, parameters_.messageLabelFont.size,
                     parameters_.messageLabelBaselineOffsetFromBottomOfBezel, iconSize, measure);
}

void BezelContentView::draw(cairo_t* cr, PangoContext* context, const BezelRect& bounds, bool translucent) const {
  cairo_save(cr);
  roundedRectanglePath(cr, bounds, parameters_.cornerRadius);
  // The clip keeps the icon and the message inside the rounded corners until the last restore. The
  // path is preserved here and by the first fill, because both fills use it; the second one
  // consumes it.
  cairo_clip_preserve(cr);
  setColor(cr, translucent ? kMaterial : kOpaqueMaterial);
  cairo_fill_preserve(cr);
  setColor(cr, parameters_.backgroundTint);
  cairo_fill(cr);

  const BezelLayout layout = this->layout(context, bounds);
  // An empty rectangle is skipped, since scaling by zero would put the cairo context into an error
  // state.
  if (layout.iconRect && layout.iconRect->width > 0 && layout.iconRect->height > 0) {
    GdkPixbuf* pixbuf = parameters_.icon->pixbuf.get();
    cairo_save(cr);
    cairo_translate(cr, layout.iconRect->x, layout.iconRect->y);
    // Maps pixbuf pixels to the rectangle: 256 pixels drawn 96 wide give a factor of 0.375. The
    // inner save and restore keep this scale away from the message.
    cairo_scale(cr, layout.iconRect->width / gdk_pixbuf_get_width(pixbuf),
                layout.iconRect->height / gdk_pixbuf_get_height(pixbuf));
    gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  if (layout.textRect.height > 0) {
    GObjectPtr<PangoLayout> message = messageLayout(context, parameters_, layout.fontSize, layout.textRect.width);
    // A height limit makes pango drop the lines below it and end the last shown line with "…".
    pango_layout_set_height(message.get(), static_cast<int>(layout.textRect.height * PANGO_SCALE));
    pango_layout_set_ellipsize(message.get(), PANGO_ELLIPSIZE_END);
    setColor(cr, parameters_.messageLabelColor, kMessageAlphaFactor);
    cairo_move_to(cr, layout.textRect.x, layout.textRect.y);
    pango_cairo_show_layout(cr, message.get());
  }
  cairo_restore(cr);
}

}  // namespace pictova
