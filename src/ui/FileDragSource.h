#pragma once

#include <functional>
#include <string>

#include "editor/EditorImage.h"

typedef struct _GtkWidget GtkWidget;

namespace pictova {

// Drags one file out of a window (the window is the drag source, so a web view inside it keeps
// its own drag handling out of it), offered as a URI and shown by a half-size preview. One drag
// at a time; the handlers go when the drag ends or this object does. Main thread only.
class FileDragSource {
 public:
  FileDragSource() = default;
  ~FileDragSource();
  FileDragSource(const FileDragSource&) = delete;
  FileDragSource& operator=(const FileDragSource&) = delete;

  bool dragging() const { return source_ != nullptr; }
  // Starts from the event being handled (a press or a motion). False, and nothing started, when
  // there is no such event, the widget is no toplevel or GTK refuses. ended(copied) runs once
  // when a started drag is over; copied when the drop took a copy.
  bool start(GtkWidget* window, std::string fileURI, const EditorImage& preview, std::function<void(bool copied)> ended);

 private:
  void finish(bool copied);

  GtkWidget* source_ = nullptr;
  std::string uri_;
  bool failed_ = false;
  std::function<void(bool)> ended_;
};

}  // namespace pictova
