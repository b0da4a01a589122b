#pragma once

#include <functional>
#include <memory>

#include "ui/CustomWKWebView.h"
#include "ui/GObjectPtr.h"

typedef struct _GtkWidget GtkWidget;

namespace pictova {

// The editor's canvas area: a scrolled area that keeps the web view centred at any zoom, with
// room for a still picture over the view (shown while a snapshot switches the zoom). A
// double-click on the area around the page reports itself. Main thread.
class EditorCanvasView final : public CustomWKWebViewCover {
 public:
  explicit EditorCanvasView(CustomWKWebView& webView);
  ~EditorCanvasView() override;
  EditorCanvasView(const EditorCanvasView&) = delete;
  EditorCanvasView& operator=(const EditorCanvasView&) = delete;

  GtkWidget* widget() const { return scrolled_.get(); }
  // Called for a double-click outside the page.
  void setBackgroundDoubleClickHandler(std::function<void()> handler) { doubleClick_ = std::move(handler); }

  // The part of the window that shows the canvas, in points.
  double visibleWidth() const;
  double visibleHeight() const;
  // Called each time the visible area changes size.
  void setVisibleAreaChangedHandler(std::function<void()> handler) { visibleAreaChanged_ = std::move(handler); }

  // CustomWKWebViewCover
  void cover(cairo_surface_t* still) override;
  void uncover() override;
  bool covering() const;

 private:
  CustomWKWebView& webView_;
  GObjectPtr<GtkWidget> scrolled_;
  GtkWidget* background_ = nullptr;  // event box around the centred page
  GtkWidget* overlay_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  GtkWidget* coverArea_ = nullptr;
  cairo_surface_t* still_ = nullptr;
  std::function<void()> doubleClick_;
  std::function<void()> visibleAreaChanged_;
  int lastVisibleWidth_ = 0;
  int lastVisibleHeight_ = 0;
};

}  // namespace pictova
