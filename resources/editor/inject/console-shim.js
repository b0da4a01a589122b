// Forwards the page's console output and uncaught errors to the application log
// (message handler "logging"), then lets the page's own console do its work.
(function () {
  'use strict';
  var MAX_ARGUMENT_LENGTH = 3000;

  function post(line) {
    try {
      window.webkit.messageHandlers.logging.postMessage(line);
    } catch (ignored) {
      // No handler (a page opened outside the editor): nothing to forward to.
    }
  }

  function convert(value) {
    var text;
    if (value === undefined) {
      text = 'undefined';
    } else if (typeof value === 'object') {
      try {
        text = JSON.stringify(value);
      } catch (ignored) {
        text = undefined;
      }
      if (typeof text !== 'string') text = String(value);
    } else {
      text = String(value);
    }
    return text.length > MAX_ARGUMENT_LENGTH ? text.slice(0, MAX_ARGUMENT_LENGTH) : text;
  }

  function line(marker, level, args) {
    return marker + ' JS ' + level + ': ' + Array.prototype.map.call(args, convert).join(', ');
  }

  [
    ['log', '\uD83D\uDCD7', 'log'],
    ['warn', '\uD83D\uDCD9', 'warning'],
    ['error', '\uD83D\uDCD5', 'error'],
    ['debug', '\uD83D\uDCD8', 'debug']
  ].forEach(function (entry) {
    var name = entry[0];
    var kept = console[name];
    console[name] = function () {
      post(line(entry[1], entry[2], arguments));
      if (typeof kept === 'function') return kept.apply(console, arguments);
    };
  });

  window.addEventListener('error', function (event) {
    post(line('\uD83D\uDCA5', 'Uncaught',
      [event.message + ' at ' + event.filename + ':' + event.lineno + ':' + event.colno]));
  });
})();
