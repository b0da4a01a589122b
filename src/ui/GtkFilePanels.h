#pragma once

#include <filesystem>
#include <functional>
#include <list>
#include <memory>

#include "editor/FilePanels.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkFileChooserNative GtkFileChooserNative;

namespace pictova {

// File choosers through GtkFileChooserNative (the desktop's portal where one is in use, else
// GTK's own dialog), modal to `parent` when there is one. GTK's overwrite question is off: the
// caller asks its own. Panels still open when this object goes are closed and answered with
// nothing.
class GtkFilePanels final : public FilePanels {
 public:
  explicit GtkFilePanels(GtkWindow* parent = nullptr);
  ~GtkFilePanels() override;
  GtkFilePanels(const GtkFilePanels&) = delete;
  GtkFilePanels& operator=(const GtkFilePanels&) = delete;

  void runSavePanel(const SavePanelRequest& request,
                    OnceCallback<std::optional<std::filesystem::path>> completion) override;
  void runFolderPanel(const FolderPanelRequest& request,
                      OnceCallback<std::optional<std::filesystem::path>> completion) override;
  void runOpenPanel(const OpenPanelRequest& request,
                    OnceCallback<std::vector<std::filesystem::path>> completion) override;

 private:
  struct OpenPanel;
  // Shows the chooser; `finish` gets the chosen files, empty when cancelled.
  void run(GtkFileChooserNative* chooser, std::function<void(std::vector<std::filesystem::path>)> finish);
  static void onResponse(GtkFileChooserNative* chooser, int response, void* self);
  void close(OpenPanel* panel, std::vector<std::filesystem::path> chosen);

  GtkWindow* parent_;
  std::list<std::unique_ptr<OpenPanel>> open_;
};

}  // namespace pictova
