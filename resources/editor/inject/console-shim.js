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
    return cut(text);
  }

  // The first MAX_ARGUMENT_LENGTH UTF-16 units, one fewer when the cut would split a surrogate
  // pair: half a pair is not valid text and would not survive the way to the native side.
  function cut(text) {
    if (text.length <= MAX_ARGUMENT_LENGTH) return text;
    var end = MAX_ARGUMENT_LENGTH;
    var last = text.charCodeAt(end - 1);
    if (last >= 0xD800 && last <= 0xDBFF) end -= 1;
    return text.slice(0, end);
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
