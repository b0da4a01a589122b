// Start-up of the editor page, the last of its scripts: makes the editor for the kind of page
// it runs in, installs the editor's global commands, and then either starts from the generated
// document or offers window.PictovaEditor in the page shell. Without a page (the logic tests
// under node) it does nothing.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});
  if (typeof document === 'undefined') return;

  const route = document.documentElement.dataset.pictovaPage === 'shell' ? 'shell' : 'legacy';
  const editor = new Pictova.Editor(window, route);
  Pictova.editor = editor;
  const guard = Pictova.installCommands(window, editor);
  if (route === 'legacy') editor.startLegacy();
  else {
    Pictova.startShell(window, editor, guard);
    // The page shell is made ahead of its capture: its idle time compiles the shadow's drawing.
    window.setTimeout(() => {
      if (editor.captureState === 'none') Pictova.FrameShadow.warmUp();
    }, 300);
  }
})(typeof globalThis !== 'undefined' ? globalThis : window);
