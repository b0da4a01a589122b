'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageLogic, plain } = require('./load-page-logic.js');

const { Document } = loadPageLogic();

function validState() {
  return {
    version: 1,
    documentSerial: 7,
    canvasRect: { x: 0, y: 0, width: 840, height: 640 },
    imageRect: { x: 120, y: 120, width: 600, height: 400 },
    imageSize: { width: 600, height: 400 },
    annotations: [
      { id: 'a', type: 'arrow', color: '#ff0000', zIndex: 1, startX: 1, startY: 2, endX: 30, endY: 40, arrowStyle: 'normal', arrowWeight: 'medium' },
      { id: 't', type: 'text', color: 'not even a colour', zIndex: 2, x: 5, y: 6, text: 'hello', fontSize: 32 },
      { id: 's', type: 'shape', zIndex: 3, x: 10, y: 10, width: 50, height: 20, shapeType: 'oval' },
      { id: 'r', type: 'redact', zIndex: 4, x: 0, y: 0, width: 10, height: 10, redactMode: 'solid' },
    ],
  };
}

function withChange(change) {
  const state = validState();
  change(state);
  return state;
}

test('a complete document is valid and encodes in the fixed key order', () => {
  const parsed = Document.parseState(validState());
  assert.equal(parsed.error, undefined);
  const encoded = Document.encodeState(parsed.state);
  assert.deepEqual(Object.keys(encoded), ['version', 'documentSerial', 'canvasRect', 'imageRect', 'imageSize', 'annotations']);
  assert.deepEqual(Object.keys(encoded.annotations[0]), ['id', 'type', 'color', 'zIndex', 'startX', 'startY', 'endX', 'endY', 'arrowStyle', 'arrowWeight']);
  assert.equal(JSON.stringify(encoded), JSON.stringify(validState()));
});

test('unknown keys are dropped and null counts as absent', () => {
  const parsed = Document.parseState(withChange((s) => {
    s.extra = true;
    s.annotations[1].bogus = 1;
    s.annotations[1].angle = null;
  }));
  assert.equal(parsed.error, undefined);
  const text = Document.encodeState(parsed.state).annotations[1];
  assert.deepEqual(Object.keys(text), ['id', 'type', 'color', 'zIndex', 'x', 'y', 'text', 'fontSize']);
});

const invalidCases = [
  ['version 2', (s) => { s.version = 2; }],
  ['1001 annotations', (s) => {
    s.annotations = Array.from({ length: 1001 }, (_, i) => ({ id: `r${i}`, type: 'redact', zIndex: i, x: 0, y: 0, width: 1, height: 1, redactMode: 'solid' }));
  }],
  ['empty canvas', (s) => { s.canvasRect.width = 0; }],
  ['image rect without height', (s) => { delete s.imageRect.height; }],
  ['zero image size', (s) => { s.imageSize.height = 0; }],
  ['duplicate id', (s) => { s.annotations[1].id = 'a'; }],
  ['empty id', (s) => { s.annotations[0].id = ''; }],
  ['id of 257 bytes', (s) => { s.annotations[0].id = 'x'.repeat(257); }],
  ['zIndex above the limit', (s) => { s.annotations[0].zIndex = 1000001; }],
  ['fractional zIndex', (s) => { s.annotations[0].zIndex = 1.5; }],
  ['unknown type', (s) => { s.annotations[0].type = 'circle'; }],
  ['coordinate of 2e7', (s) => { s.annotations[2].x = 2e7; }],
  ['negative width', (s) => { s.annotations[2].width = -1; }],
  ['font size 600', (s) => { s.annotations[1].fontSize = 600; }],
  ['text without font size', (s) => { delete s.annotations[1].fontSize; }],
  ['text of 65537 bytes', (s) => { s.annotations[1].text = 'é'.repeat(32768) + 'a'; }],
  ['arrow without weight', (s) => { delete s.annotations[0].arrowWeight; }],
  ['arrow with unknown style', (s) => { s.annotations[0].arrowStyle = 'curly'; }],
  ['shape of type star', (s) => { s.annotations[2].shapeType = 'star'; }],
  ['redaction without mode', (s) => { delete s.annotations[3].redactMode; }],
  ['redaction blur mode', (s) => { s.annotations[3].redactMode = 'blur'; }],
  ['string coordinate', (s) => { s.annotations[2].x = '10'; }],
  ['numeric colour', (s) => { s.annotations[2].color = 255; }],
  ['negative serial', (s) => { s.documentSerial = -1; }],
  ['missing annotations', (s) => { delete s.annotations; }],
  ['document over 5 MiB', (s) => {
    s.annotations = Array.from({ length: 90 }, (_, i) => ({ id: `t${i}`, type: 'text', zIndex: i, x: 0, y: 0, fontSize: 10, text: 'x'.repeat(60000) }));
  }],
];

for (const [name, change] of invalidCases) {
  test(`a document with ${name} is rejected`, () => {
    const parsed = Document.parseState(withChange(change));
    assert.ok(parsed.error, 'expected a reason');
    assert.equal(parsed.state, undefined);
  });
}

test('boundary values are accepted', () => {
  const parsed = Document.parseState(withChange((s) => {
    s.annotations[0].id = 'x'.repeat(256);
    s.annotations[0].zIndex = 1000000;
    s.annotations[1].fontSize = 512;
    s.annotations[1].text = 'a'.repeat(65536);
    s.annotations[2].x = -1e7;
    s.annotations[2].width = 0;
  }));
  assert.equal(parsed.error, undefined);
});

test('history coalesces changes with one key into one step and clears redo on a new change', () => {
  const history = new Document.History(3);
  const states = [[], [{ id: 'a' }], [{ id: 'a', text: 'h' }], [{ id: 'a', text: 'hi' }]];
  history.record(states[0], null);
  history.record(states[1], 'typing');
  history.record(states[2], 'typing');
  assert.deepEqual(plain(history.undo(states[3])), states[1]);
  assert.deepEqual(plain(history.undo(states[1])), states[0]);
  assert.equal(history.undo(states[0]), null);
  assert.deepEqual(plain(history.redo(states[0])), states[1]);
  history.record(states[1], null);
  assert.equal(history.redo(states[2]), null);
});

test('history keeps only the newest steps up to its limit', () => {
  const history = new Document.History(2);
  for (let i = 0; i < 5; i++) history.record([{ id: String(i) }], null);
  assert.deepEqual(plain(history.undo([])), [{ id: '4' }]);
  assert.deepEqual(plain(history.undo([])), [{ id: '3' }]);
  assert.equal(history.undo([]), null);
});
