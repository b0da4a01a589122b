// Reports primary-button presses and releases in the page (message handler "events"), the basis
// of dragging the finished picture out of the editor.
(function () {
  'use strict';

  function post(name) {
    try {
      window.webkit.messageHandlers.events.postMessage({ name: name });
    } catch (ignored) {
      // No handler: nothing to report to.
    }
  }

  window.resetDragState = function () {
    if (document.body) document.body.classList.remove('webview-mousedown', 'webview-drag-start');
  };

  window.addEventListener('mousedown', function (event) {
    if (window._PREVENT_DRAG_SCRIPT) return;
    if (event.button !== 0) return;
    var target = event.target;
    if (target && target.id === 'target') {
      event.preventDefault();
      var active = document.activeElement;
      if (active && typeof active.blur === 'function') active.blur();
      if (window.getSelection) {
        var selection = window.getSelection();
        if (selection && typeof selection.removeAllRanges === 'function') selection.removeAllRanges();
      } else if (document.selection && typeof document.selection.empty === 'function') {
        document.selection.empty();
      }
    }
    if (document.body) document.body.classList.add('webview-mousedown');
    post('mousedown');
  });

  window.addEventListener('mouseup', function () {
    console.log('mouseup');
    window.resetDragState();
    post('mouseup');
  });
})();
