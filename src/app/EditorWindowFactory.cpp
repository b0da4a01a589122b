/*
 * Builds editor windows in three nested steps: the context gives a maker, the maker turns one
 * notifier and one clipboard into a factory, and each call of that factory gives one editor. The
 * parts the editors share are built once per call of the maker and then lent to each window. The
 * settings, the queue, the workers and the two histories are held as plain pointers, so they must
 * outlive the closures and the editors.
 */
#include "app/EditorWindowFactory.h"

#include "app/EditorWindowAdapter.h"
#include "editor/EditorNotifier.h"
#include "editor/ScreenshotArchive.h"
#include "foundation/Log.h"
#include "text/TesseractTextProvider.h"
#include "ui/CanberraSoundEffect.h"
#include "ui/EditorResources.h"
#include "ui/ImageEditorWindowController.h"

namespace pictova {
namespace {

// What every editor of the program shares. Held by the factory and by each editor, so that it
// outlives the last editor whatever the order of their ends.
struct SharedEditorParts {
  SharedEditorParts(SettingsStore& settings, MainQueue& queue, std::shared_ptr<EditorNotifier> programNotifier,
                    std::shared_ptr<Clipboard> programClipboard)
      : archive(settings, queue),
        clipboard(std::move(programClipboard)),
        sounds(settings),
        notifier(std::move(programNotifier)),
        textProvider(std::make_shared<TesseractTextProvider>(queue)),
        resources(editorResourceDirectory()) {}

  ScreenshotArchive archive;
  std::shared_ptr<Clipboard> clipboard;
  CanberraSoundEffect sounds;
  std::shared_ptr<EditorNotifier> notifier;
  std::shared_ptr<TesseractTextProvider> textProvider;
  std::filesystem::path resources;
};

}  // namespace

EditorWindowFactoryMaker makeEditorWindowFactory(const EditorWindowContext& context) {
  // An empty maker throws when called, so the caller has to test it first. The histories and the
  // hint are not checked, as an editor can do without them.
  if (!context.settings || !context.queue || !context.workers) return {};
  SettingsStore* settings = context.settings;
  MainQueue* queue = context.queue;
  WorkerPool* workers = context.workers;
  const EditorLoadTimeouts timeouts = context.loadTimeouts;
  DetectedTextHistory* history = context.detectedTextHistory;
  std::function<void()> hint = context.showDetectedTextHint;
  ReopenHistoryStore* reopenHistory = context.reopenHistory;
  return [settings, queue, workers, timeouts, history, hint, reopenHistory](std::shared_ptr<EditorNotifier> notifier,
                                                                               std::shared_ptr<Clipboard> clipboard) -> EditorControllerFactory {
    if (!notifier || !clipboard) return {};
    auto parts = std::make_shared<SharedEditorParts>(*settings, *queue, std::move(notifier), std::move(clipboard));
    // The recogniser loads its engines in the background: the first capture does not wait for it.
    parts->textProvider->prewarm();
    return [parts, settings, queue, workers, timeouts, history, hint, reopenHistory]() -> std::shared_ptr<EditorController> {
      auto window = ImageEditorWindowController::create(ImageEditorWindowController::Dependencies{
          *queue, *workers, *settings, *parts->notifier, parts->archive, *parts->clipboard, parts->sounds,
          parts->textProvider, history, parts->resources, timeouts, hint, reopenHistory});
      // EditorWindowProvider takes a null controller as a failed attempt, which its retry count
      // then covers.
      if (!window->window()) return nullptr;
      // The adapter gets the parts as its keepAlive, declared before its window: members are
      // destroyed in reverse order, so the window goes while the parts it refers to still exist.
      return std::make_shared<EditorWindowAdapter>(std::move(window), parts);
    };
  };
}

}  // namespace pictova
