// The page object of the shell, window.PictovaEditor: the calls the editor makes for a capture,
// and "editorReady" with the shell generation the page was loaded with (its URL fragment).
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});

  // guard wraps a call so that a failure is logged instead of thrown (see installCommands).
  function startShell(win, editor, guard) {
    win.PictovaEditor = Object.freeze({
      loadCapture: guard('loadCapture', (payload) => editor.loadCapture(payload)),
      updateStyle: guard('updateStyle', (payload) => editor.updateStyle(payload)),
      updateOCR: guard('updateOCR', (payload) => editor.updateOCR(payload)),
      waitForRender: guard('waitForRender', (payload) => editor.waitForRender(payload)),
      restoreDocumentState: guard('restoreDocumentState', (payload) => editor.restoreDocumentState(payload)),
      exportDocumentState: () => editor.exportDocumentState(),
      currentDocumentVersion: () => editor.currentDocumentVersion(),
    });

    let shellGenerationID = win.location.hash.replace(/^#/, '');
    try {
      shellGenerationID = decodeURIComponent(shellGenerationID);
    } catch (e) {
      // Keep the fragment as it was written.
    }
    editor.post('editorReady', { shellGenerationID });
  }

  Pictova.startShell = startShell;
})(typeof globalThis !== 'undefined' ? globalThis : window);
