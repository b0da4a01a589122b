// Tells the native side that a document loaded and has most likely been painted: two animation
// frames after the window's load event.
(function () {
  'use strict';
  window.addEventListener('load', function () {
    window.requestAnimationFrame(function () {
      window.requestAnimationFrame(function () {
        var generation = window.PICTOVA_DOCUMENT_GENERATION;
        try {
          window.webkit.messageHandlers.events.postMessage({
            name: 'windowload',
            payload: { documentGenerationID: generation === undefined || generation === null ? null : generation }
          });
        } catch (ignored) {
          // No handler: nothing to report to.
        }
      });
    });
  });
})();
