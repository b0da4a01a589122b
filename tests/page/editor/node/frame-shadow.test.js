'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageLogic, plain } = require('./load-page-logic.js');

const { FrameShadow } = loadPageLogic();

test('shadow layers are read as the style sheet writes them, and other colours end the list', () => {
  const layers = FrameShadow.parseLayers('0 1.0px 2.0px rgba(0,0,0,0.1),\n              0 2.5px 5px rgb(10, 20, 30)');
  assert.deepEqual(plain(layers), [
    { x: 0, y: 1, blur: 2, color: [0, 0, 0], alpha: 0.1 },
    { x: 0, y: 2.5, blur: 5, color: [10, 20, 30], alpha: 1 },
  ]);
  assert.deepEqual(plain(FrameShadow.parseLayers('')), []);
  assert.deepEqual(plain(FrameShadow.parseLayers('none')), []);
  assert.equal(FrameShadow.parseLayers('0 1px 2px rgba(0,0,0,0.1), 0 2px 4px rgba(0,0,x,0.1)').length, 1);
});

// The shadow the slow way: the rounded box sampled 16×16 times a pixel, each layer moved and
// blurred by a sampled Gaussian, laid over one another, and cut out where the box is.
function referenceAlpha(width, height, radius, layers, margin) {
  const size = { w: width + 2 * margin, h: height + 2 * margin };
  const inBox = (x, y, dy) => {
    const r = radius;
    y -= dy;
    if (x < 0 || y < 0 || x > width || y > height) return false;
    const cx = Math.min(Math.max(x, r), width - r);
    const cy = Math.min(Math.max(y, r), height - r);
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
  };
  const coverage = (dy) => {
    const grid = new Float64Array(size.w * size.h);
    for (let j = 0; j < size.h; j++)
      for (let i = 0; i < size.w; i++) {
        let n = 0;
        for (let sy = 0; sy < 16; sy++)
          for (let sx = 0; sx < 16; sx++) n += inBox(i - margin + (sx + 0.5) / 16, j - margin + (sy + 0.5) / 16, dy);
        grid[j * size.w + i] = n / 256;
      }
    return grid;
  };
  const blur = (grid, sigma) => {
    if (sigma < 1e-3) return grid;
    const reach = Math.ceil(4 * sigma);
    const kernel = [];
    let sum = 0;
    for (let d = -reach; d <= reach; d++) {
      let w = 0;
      for (let s = 0; s < 16; s++) w += Math.exp(-((d - 0.5 + (s + 0.5) / 16) ** 2) / (2 * sigma * sigma));
      kernel.push(w);
      sum += w;
    }
    const across = new Float64Array(grid.length);
    const out = new Float64Array(grid.length);
    for (let j = 0; j < size.h; j++)
      for (let i = 0; i < size.w; i++) {
        let v = 0;
        for (let d = -reach; d <= reach; d++) if (i + d >= 0 && i + d < size.w) v += grid[j * size.w + i + d] * kernel[d + reach];
        across[j * size.w + i] = v / sum;
      }
    for (let j = 0; j < size.h; j++)
      for (let i = 0; i < size.w; i++) {
        let v = 0;
        for (let d = -reach; d <= reach; d++) if (j + d >= 0 && j + d < size.h) v += across[(j + d) * size.w + i] * kernel[d + reach];
        out[j * size.w + i] = v / sum;
      }
    return out;
  };
  const box = coverage(0);
  const alpha = new Float64Array(size.w * size.h);
  for (const layer of [...layers].reverse()) {
    const blurred = blur(coverage(layer.y), layer.blur / 2);
    for (let k = 0; k < alpha.length; k++) {
      const a = Math.min(1, blurred[k]) * layer.alpha;
      alpha[k] = a + alpha[k] * (1 - a);
    }
  }
  for (let k = 0; k < alpha.length; k++) alpha[k] *= 1 - box[k];
  return { alpha, size };
}

test('the drawn shadow matches a sampled blur of the rounded box, corners and fractional offsets included', () => {
  const cases = [
    { name: 'rounded, whole offsets', width: 40, height: 30, radius: 7, layers: [[1, 2, 0.5], [4, 8, 0.4]] },
    { name: 'rounded, fractional offsets', width: 36, height: 24, radius: 10, layers: [[1.3, 2.6, 0.6], [2.6, 5.2, 0.5]] },
    { name: 'square corners', width: 30, height: 20, radius: 0, layers: [[2, 4, 0.8]] },
    { name: 'radius larger than the box allows', width: 16, height: 12, radius: 20, layers: [[1, 3, 0.9]] },
    { name: 'no blur', width: 20, height: 14, radius: 4, layers: [[3, 0, 0.7]] },
    { name: 'long box with flat stretches', width: 150, height: 70, radius: 6, layers: [[1, 2, 0.5], [2, 4, 0.4]] },
  ];
  for (const c of cases) {
    const layers = c.layers.map(([y, blur, alpha]) => ({ x: 0, y, blur, color: [0, 0, 0], alpha }));
    const shadow = FrameShadow.prepare(c.width, c.height, c.radius, layers);
    const margin = 40;
    const reference = referenceAlpha(c.width, c.height, Math.min(c.radius, c.width / 2, c.height / 2), layers, margin);
    let worst = 0;
    let drawn = 0;
    const seen = new Set();
    for (const area of shadow.strips) {
      const pixels = FrameShadow.strip(shadow, area);
      for (let y = 0; y < area.h; y++)
        for (let x = 0; x < area.w; x++) {
          const key = `${area.x + x},${area.y + y}`;
          assert.ok(!seen.has(key), `${c.name}: strips overlap at ${key}`);
          seen.add(key);
          const expected = reference.alpha[(area.y + y + margin) * reference.size.w + area.x + x + margin] * 255;
          const got = pixels[(y * area.w + x) * 4 + 3];
          worst = Math.max(worst, Math.abs(got - expected));
          drawn += got;
        }
    }
    assert.ok(drawn > 0, `${c.name}: nothing drawn`);
    // The reference blurs pixel coverage (a box filter on top of the Gaussian), as a rasteriser
    // does; the drawn shadow blurs the exact rectangle. They differ by about 1% at steep edges.
    assert.ok(worst <= 3, `${c.name}: alpha off by ${worst.toFixed(2)} of 255`);
    // Nothing the reference shows lies outside the strips.
    for (let y = 0; y < reference.size.h; y++)
      for (let x = 0; x < reference.size.w; x++) {
        if (seen.has(`${x - margin},${y - margin}`)) continue;
        const a = reference.alpha[y * reference.size.w + x] * 255;
        assert.ok(a < 1, `${c.name}: the reference shows ${a.toFixed(1)} at ${x - margin},${y - margin} outside the strips`);
      }
  }
});
