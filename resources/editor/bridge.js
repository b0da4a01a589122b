// The page's two message channels to the editor: "events" for what the editor acts on and
// "logging" for its log. A page opened without the editor has neither and says nothing.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});

  class Bridge {
    constructor(win) {
      this.win = win;
    }

    handler(name) {
      const handlers = this.win.webkit && this.win.webkit.messageHandlers;
      return handlers ? handlers[name] : undefined;
    }

    post(name, payload) {
      try {
        const events = this.handler('events');
        if (events) events.postMessage(payload === undefined ? { name } : { name, payload });
      } catch (e) {
        // Nobody to tell.
      }
    }

    log(text) {
      try {
        const logging = this.handler('logging');
        if (logging) logging.postMessage('pictova page: ' + text);
      } catch (e) {
        // Nothing to log to.
      }
    }
  }

  Pictova.Bridge = Bridge;
})(typeof globalThis !== 'undefined' ? globalThis : window);
