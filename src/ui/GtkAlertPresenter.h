#pragma once

#include <list>
#include <memory>

#include "editor/AlertPresenter.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace pictova {

// Alerts as GtkMessageDialogs, on `parent` (an editor window, say) when the request asks for it,
// else modal to the whole program. Alerts still open when the presenter goes are closed and
// answered with no button.
class GtkAlertPresenter final : public AlertPresenter {
 public:
  explicit GtkAlertPresenter(GtkWindow* parent = nullptr);
  ~GtkAlertPresenter() override;
  GtkAlertPresenter(const GtkAlertPresenter&) = delete;
  GtkAlertPresenter& operator=(const GtkAlertPresenter&) = delete;

  void runAlert(const AlertRequest& request, OnceCallback<std::optional<std::size_t>> completion) override;

  // The alerts on screen, oldest first.
  std::vector<GtkWidget*> openDialogs() const;

 private:
  struct OpenAlert;
  static void onResponse(GtkWidget* dialog, int response, void* self);
  static void onDestroy(GtkWidget* dialog, void* self);
  void close(OpenAlert* alert, std::optional<std::size_t> button);

  GtkWindow* parent_;
  std::list<std::unique_ptr<OpenAlert>> open_;
};

}  // namespace pictova
