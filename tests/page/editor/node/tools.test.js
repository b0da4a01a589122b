'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageLogic, plain } = require('./load-page-logic.js');

const { Text, Arrow, Shape, Redact } = loadPageLogic();

test('text sizes are cut to integers within 8..256', () => {
  const cases = [[300, 256], [5, 8], [9, 9], [32.9, 32], [8, 8], [256, 256], [-4, 8]];
  for (const [input, expected] of cases) assert.equal(Text.clampSize(input), expected, `size ${input}`);
  assert.equal(Text.clampSize(NaN), null);
  assert.equal(Text.clampSize('32'), null);
});

test('repeating the text key walks the sizes and wraps', () => {
  assert.equal(Text.nextSize(32), 48);
  assert.equal(Text.nextSize(20), 24);
  assert.equal(Text.nextSize(128), 16);
  assert.equal(Text.nextSize(256), 16);
});

test('text is limited to 65536 bytes without splitting a character', () => {
  const text = 'é'.repeat(40000);
  const limited = Text.limitText(text);
  assert.equal(Text.utf8Length(limited), 65536);
  assert.equal(limited.length, 32768);
  assert.equal(Text.utf8Length('a😀'), 5);
});

test('arrow styles and weights fall back to normal and medium and cycle', () => {
  assert.equal(Arrow.normalizeStyle('curly'), 'normal');
  assert.equal(Arrow.normalizeWeight(undefined), 'medium');
  assert.deepEqual(['normal', 'right', 'left'].map(Arrow.nextStyle), ['right', 'left', 'normal']);
  assert.deepEqual(['small', 'medium', 'large'].map(Arrow.nextWeight), ['medium', 'large', 'small']);
  assert.ok(Arrow.strokeWidth('small') < Arrow.strokeWidth('medium'));
  assert.ok(Arrow.strokeWidth('medium') < Arrow.strokeWidth('large'));
});

test('a bent arrow bends to the side its style names', () => {
  // Travelling to the right with y growing downwards, left is up (smaller y).
  const left = Arrow.controlPoint(0, 100, 200, 100, 'left');
  const right = Arrow.controlPoint(0, 100, 200, 100, 'right');
  assert.ok(left.y < 100, `left control at ${left.y}`);
  assert.ok(right.y > 100, `right control at ${right.y}`);
  assert.equal(Arrow.controlPoint(0, 100, 200, 100, 'normal'), null);
});

test('the arrow head ends at the end point and the shaft stops inside it', () => {
  const g = Arrow.geometry({ startX: 0, startY: 0, endX: 100, endY: 0, arrowStyle: 'normal', arrowWeight: 'large' });
  assert.match(g.head, /^M100 0 /);
  const shaftEnd = Number(/L([\d.]+) /.exec(g.shaft)[1]);
  assert.ok(shaftEnd < 100 && shaftEnd > 100 - 40, `shaft ends at ${shaftEnd}`);
  const bounds = Arrow.bounds({ startX: 0, startY: 100, endX: 200, endY: 100, arrowStyle: 'left' });
  assert.equal(bounds.x, 0);
  assert.equal(bounds.width, 200);
  assert.ok(bounds.y < 100 && bounds.height > 0);
});

test('a line keeps its direction through its ends and its box holds them', () => {
  const line = { x: 0, y: 0, width: 0, height: 0 };
  Shape.setLineEnds(line, 50, 10, 20, 40);
  assert.deepEqual({ x: line.x, y: line.y, width: line.width, height: line.height }, { x: 20, y: 10, width: 30, height: 30 });
  assert.deepEqual(plain(Shape.lineEnds(line)), { x1: 50, y1: 10, x2: 20, y2: 40 });
  assert.deepEqual(plain(Shape.lineEnds({ x: 1, y: 2, width: 3, height: 4 })), { x1: 1, y1: 2, x2: 4, y2: 6 });
  assert.deepEqual(plain(Shape.TYPES.map(Shape.nextType)), ['rounded', 'oval', 'line', 'rectangle']);
});

test('pixelation averages each block of the image and nothing else', () => {
  // 4 × 2 pixels, blocks of 2: left block red and blue, right block all green.
  const red = [255, 0, 0, 255];
  const blue = [0, 0, 255, 255];
  const green = [0, 255, 0, 255];
  const data = Uint8ClampedArray.from([
    ...red, ...blue, ...green, ...green,
    ...blue, ...red, ...green, ...green,
  ]);
  const grid = Redact.pixelateBlocks(data, 4, 2, 2);
  assert.equal(grid.columns, 2);
  assert.equal(grid.rows, 1);
  assert.deepEqual(Array.from(grid.colors), [128, 0, 128, 255, 0, 255, 0, 255]);
});

test('edge blocks average only the pixels they hold', () => {
  const data = new Uint8ClampedArray(3 * 1 * 4);
  data.set([10, 10, 10, 255, 20, 20, 20, 255, 200, 100, 50, 255]);
  const grid = Redact.pixelateBlocks(data, 3, 1, 2);
  assert.equal(grid.columns, 2);
  assert.deepEqual(Array.from(grid.colors.slice(4, 8)), [200, 100, 50, 255]);
  assert.deepEqual(Array.from(grid.colors.slice(0, 4)), [15, 15, 15, 255]);
});

test('block size grows with the box and stays within 8..48', () => {
  assert.equal(Redact.blockSize(80, 20), 8);
  assert.equal(Redact.blockSize(1000, 100), 25);
  assert.equal(Redact.blockSize(1000, 600), 48);
});

test('recognised rectangles turn from bottom-left into top-left boxes', () => {
  const rects = Redact.toTopLeftRects([
    { x: 10, y: 0, width: 50, height: 20 },
    { x: 1, y: 2, width: 0, height: 4 },
    { x: 'a', y: 2, width: 3, height: 4 },
    null,
  ], 300, 100);
  assert.deepEqual(plain(rects), [{ x: 10, y: 280, width: 50, height: 20 }]);
  assert.equal(Redact.rectIndexAt(rects, 30, 290), 0);
  assert.equal(Redact.rectIndexAt(rects, 30, 10), -1);
  assert.deepEqual(plain(Redact.padRect({ x: 0, y: 10, width: 10, height: 10 }, { width: 10, height: 100 })), { x: 0, y: 9, width: 10, height: 12 });
});
