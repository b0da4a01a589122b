// The frame's shadow. The style sheet lists its layers in "--frame-shadow" (written as box-shadow
// takes them: x and y offset, blur, colour); the page draws them itself, once for each size of the
// image box, into four canvases around the box. Left to the engine, a blurred box-shadow is blurred
// again on every paint and every snapshot, which costs a quarter of a second on a full-screen
// capture. The canvases take the box's transform, so a tilted frame casts the same tilted shadow.
//
// The drawing follows box-shadow: each layer is the box's rounded rectangle, moved by its offset
// and blurred by a Gaussian whose deviation is half the blur radius; the layers are laid one over
// the other with the first on top; nothing is drawn under the box itself.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});

  // erf, to within 1.5e-7 (the rational approximation 7.1.26 of Abramowitz and Stegun).
  function erf(x) {
    const sign = x < 0 ? -1 : 1;
    const a = Math.abs(x);
    const t = 1 / (1 + 0.3275911 * a);
    const poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
    return sign * (1 - poly * Math.exp(-a * a));
  }

  // The share of a Gaussian with the given deviation, centred on c, that lies between a and b.
  function mass(a, b, c, sigma) {
    if (sigma < 1e-3) return c >= a && c < b ? 1 : 0;
    const k = 1 / (sigma * Math.SQRT2);
    return 0.5 * (erf((b - c) * k) - erf((a - c) * k));
  }

  // "0 1.0px 2.0px rgba(0,0,0,0.1), ..." as layers; colours other than rgb() and rgba() are
  // not written by the style sheet and end the list.
  function parseLayers(text) {
    const layers = [];
    const pattern = /(-?[\d.]+)(?:px)?\s+(-?[\d.]+)(?:px)?\s+([\d.]+)(?:px)?\s+rgba?\(([^)]*)\)/g;
    for (let m = pattern.exec(text || ''); m; m = pattern.exec(text)) {
      const parts = m[4].split(',').map((p) => Number(p.trim()));
      if (parts.length < 3 || parts.some((p) => !Number.isFinite(p))) break;
      const layer = {
        x: Number(m[1]),
        y: Number(m[2]),
        blur: Number(m[3]),
        color: [parts[0], parts[1], parts[2]].map((c) => Math.min(255, Math.max(0, c))),
        alpha: parts.length > 3 ? Math.min(1, Math.max(0, parts[3])) : 1,
      };
      if (![layer.x, layer.y, layer.blur].every(Number.isFinite)) break;
      layers.push(layer);
    }
    return layers;
  }

  // Per cell of the n×n corner square, the share outside the quarter disc of radius r centred
  // on its inner corner (r, r): what a rounded corner cuts off the rectangle. 16×16 samples a cell.
  function cornerCut(r, n) {
    const cut = new Float64Array(n * n);
    for (let j = 0; j < n; j++) {
      for (let i = 0; i < n; i++) {
        let outside = 0;
        for (let sy = 0; sy < 16; sy++) {
          for (let sx = 0; sx < 16; sx++) {
            const dx = r - (i + (sx + 0.5) / 16);
            const dy = r - (j + (sy + 0.5) / 16);
            if (dx > 0 && dy > 0 && dx * dx + dy * dy > r * r) outside += 1;
          }
        }
        cut[j * n + i] = outside / 256;
      }
    }
    return cut;
  }

  // The corner's cut blurred, sampled at the pixel centres i + 0.5 and j + 0.5 + shift (the
  // layer's offset past its whole pixels, seen from that corner) for i, j from -reach to n + reach.
  function blurredCut(cut, n, sigma, reach, shift) {
    const size = n + 2 * reach;
    const across = new Float64Array(n * size);  // row j of the cut, blurred across
    for (let i = 0; i < n; i++) {
      for (let x = 0; x < size; x++) {
        const weight = mass(i, i + 1, x - reach + 0.5, sigma);
        if (weight === 0) continue;
        for (let j = 0; j < n; j++) across[j * size + x] += cut[j * n + i] * weight;
      }
    }
    const table = new Float64Array(size * size);
    for (let j = 0; j < n; j++) {
      for (let y = 0; y < size; y++) {
        const weight = mass(j, j + 1, y - reach + 0.5 + shift, sigma);
        if (weight === 0) continue;
        const row = y * size;
        for (let x = 0; x < size; x++) table[row + x] += across[j * size + x] * weight;
      }
    }
    return { table, size, reach };
  }

  // The layers of a box of width × height device pixels with corners of the given radius, ready
  // to be drawn: each one's deviation, reach, offset and blurred corners (layers in device
  // pixels), and the margins the shadow reaches beyond the box.
  function prepare(width, height, radius, layers) {
    radius = Math.max(0, Math.min(radius, width / 2, height / 2));
    const corner = Math.ceil(radius);
    const cut = corner > 0 ? cornerCut(radius, corner) : null;
    let marginX = 1;
    let marginY = 1;
    const prepared = layers.map((layer) => {
      const sigma = layer.blur / 2;
      const reach = Math.ceil(3 * sigma) + 1;
      const dx = Math.round(layer.x);
      const whole = Math.floor(layer.y);
      const shift = layer.y - whole;
      marginX = Math.max(marginX, reach + Math.abs(dx));
      marginY = Math.max(marginY, reach + Math.abs(whole) + 1);
      return {
        sigma,
        dx,
        whole,
        shift,
        color: layer.color,
        alpha: layer.alpha,
        // Seen from the top corners the layer lies lower by its fraction of a pixel; seen from
        // the bottom ones, higher.
        top: cut ? blurredCut(cut, corner, sigma, reach, -shift) : null,
        bottom: cut ? blurredCut(cut, corner, sigma, reach, shift) : null,
      };
    });
    // Four strips around the inside of the box, where nothing is drawn; the top and bottom ones
    // hold the corners.
    const band = Math.min(Math.max(corner, 1), Math.floor(height / 2));
    const strips = [
      { x: -marginX, y: -marginY, w: width + 2 * marginX, h: marginY + band },
      { x: -marginX, y: height - band, w: width + 2 * marginX, h: marginY + band },
      { x: -marginX, y: band, w: marginX, h: height - 2 * band },
      { x: width, y: band, w: marginX, h: height - 2 * band },
    ].filter((strip) => strip.w > 0 && strip.h > 0);
    return { width, height, corner, cut, layers: prepared, strips };
  }

  // The shadow's straight RGBA pixels over one strip (x, y, w, h in the box's device pixels).
  function strip(shadow, area) {
    const { width, height, corner, cut, layers } = shadow;
    const data = new Uint8ClampedArray(area.w * area.h * 4);
    // Each layer's blurred rectangle is the product of a column and a row profile.
    const profiles = layers.map((l) => {
      const columns = new Float64Array(area.w);
      const rows = new Float64Array(area.h);
      const top = l.whole + l.shift;
      for (let x = 0; x < area.w; x++) columns[x] = mass(l.dx, l.dx + width, area.x + x + 0.5, l.sigma);
      for (let y = 0; y < area.h; y++) rows[y] = mass(top, top + height, area.y + y + 0.5, l.sigma);
      return { columns, rows };
    });
    // What the rounded corners cut off the layer's rectangle, blurred, at pixel (x, y): the four
    // corners are mirror images of the top left one.
    const cornerLoss = (l, x, y) => {
      const size = l.top.size;
      const reach = l.top.reach;
      const left = x - l.dx + reach;
      const right = width - 1 - (x - l.dx) + reach;
      const top = y - l.whole + reach;
      const bottom = height - 1 - (y - l.whole) + reach;
      let loss = 0;
      if (top >= 0 && top < size) {
        if (left >= 0 && left < size) loss += l.top.table[top * size + left];
        if (right >= 0 && right < size) loss += l.top.table[top * size + right];
      }
      if (bottom >= 0 && bottom < size) {
        if (left >= 0 && left < size) loss += l.bottom.table[bottom * size + left];
        if (right >= 0 && right < size) loss += l.bottom.table[bottom * size + right];
      }
      return loss;
    };
    // How much of pixel (x, y) the box itself covers: no shadow is drawn there.
    const covered = (x, y) => {
      if (x < 0 || y < 0 || x >= width || y >= height) return 0;
      if (!cut) return 1;
      const i = x < corner ? x : width - 1 - x < corner ? width - 1 - x : -1;
      const j = y < corner ? y : height - 1 - y < corner ? height - 1 - y : -1;
      return i >= 0 && j >= 0 ? 1 - cut[j * corner + i] : 1;
    };
    // One pixel of the strip, worked out.
    const shade = (x, y) => {
      const px = area.x + x;
      const py = area.y + y;
      const inside = covered(px, py);
      if (inside >= 1) return;
      // Source-over from the last layer up, in premultiplied colour.
      let r = 0;
      let g = 0;
      let b = 0;
      let a = 0;
      for (let k = layers.length - 1; k >= 0; k--) {
        const l = layers[k];
        let m = profiles[k].columns[x] * profiles[k].rows[y];
        if (cut && m > 0) m -= cornerLoss(l, px, py);
        if (m <= 0) continue;
        const sa = Math.min(1, m) * l.alpha;
        r = l.color[0] * sa + r * (1 - sa);
        g = l.color[1] * sa + g * (1 - sa);
        b = l.color[2] * sa + b * (1 - sa);
        a = sa + a * (1 - sa);
      }
      if (a <= 0) return;
      const o = (y * area.w + x) * 4;
      data[o] = r / a;
      data[o + 1] = g / a;
      data[o + 2] = b / a;
      data[o + 3] = a * (1 - inside) * 255;
    };
    // Away from the corners, every layer of a column inside the box's width sees that whole
    // width, so the shadow does not change along the row there (and likewise down a column
    // inside the box's height): such pixels copy the last one worked out, most of the strips.
    const far = (local, extent) => local >= corner && extent - 1 - local >= corner &&
      layers.every((l) => !l.top || (local - (extent === width ? l.dx : l.whole) >= corner + l.top.reach &&
        extent - 1 - (local - (extent === width ? l.dx : l.whole)) >= corner + l.top.reach));
    const flatColumn = new Uint8Array(area.w);
    const flatRow = new Uint8Array(area.h);
    for (let x = 0; x < area.w; x++) {
      flatColumn[x] = far(area.x + x, width) && profiles.every((p) => Math.abs(1 - p.columns[x]) < 1e-7);
    }
    for (let y = 0; y < area.h; y++) {
      flatRow[y] = far(area.y + y, height) && profiles.every((p) => Math.abs(1 - p.rows[y]) < 1e-7);
    }
    const rowBytes = area.w * 4;
    let lastFlatRow = -1;
    for (let y = 0; y < area.h; y++) {
      if (flatRow[y] && lastFlatRow >= 0) {
        data.copyWithin(y * rowBytes, lastFlatRow * rowBytes, (lastFlatRow + 1) * rowBytes);
        continue;
      }
      let lastFlat = -1;
      for (let x = 0; x < area.w; x++) {
        const o = y * rowBytes + x * 4;
        if (flatColumn[x] && lastFlat >= 0) {
          data[o] = data[lastFlat];
          data[o + 1] = data[lastFlat + 1];
          data[o + 2] = data[lastFlat + 2];
          data[o + 3] = data[lastFlat + 3];
          continue;
        }
        shade(x, y);
        if (flatColumn[x]) lastFlat = o;
      }
      if (flatRow[y]) lastFlatRow = y;
    }
    return data;
  }

  class FrameShadow {
    constructor(doc, box) {
      this.doc = doc;
      this.box = box;
      this.host = null;
      this.key = '';
      if (!box || !box.parentNode) return;
      this.host = doc.createElement('div');
      this.host.className = 'pv-frame-shadow';
      this.host.setAttribute('aria-hidden', 'true');
      box.parentNode.insertBefore(this.host, box);
    }

    clear() {
      if (!this.host) return;
      this.host.replaceChildren();
      this.key = '';
    }

    // Draws the shadow again when the box's size, place, corners, transform or layers changed;
    // returns the milliseconds that took, or null when nothing was drawn.
    update() {
      if (!this.host) return null;
      const win = this.doc.defaultView;
      const style = win.getComputedStyle(this.box);
      const layers = parseLayers(style.getPropertyValue('--frame-shadow'));
      if (!layers.length || style.display === 'none') {
        this.clear();
        return null;
      }
      // The box's own rectangle, before its transform.
      const inline = this.box.style.transform;
      this.box.style.transform = 'none';
      const rect = this.box.getBoundingClientRect();
      this.box.style.transform = inline;
      const origin = this.host.getBoundingClientRect();
      const scale = Math.max(1, win.devicePixelRatio || 1);
      const geometry = {
        left: Math.round((rect.left - origin.left) * scale),
        top: Math.round((rect.top - origin.top) * scale),
        right: Math.round((rect.right - origin.left) * scale),
        bottom: Math.round((rect.bottom - origin.top) * scale),
        radius: parseFloat(style.borderTopLeftRadius) || 0,
        transform: style.transform,
        transformOrigin: style.transformOrigin,
        scale,
      };
      const key = JSON.stringify([geometry, layers]);
      if (key === this.key) return null;
      this.key = key;
      this.host.replaceChildren();
      const width = geometry.right - geometry.left;
      const height = geometry.bottom - geometry.top;
      if (width <= 0 || height <= 0) return null;
      const started = win.performance.now();
      const device = layers.map((l) => ({ ...l, x: l.x * scale, y: l.y * scale, blur: l.blur * scale }));
      const shadow = prepare(width, height, geometry.radius * scale, device);
      // The strips lie in a frame over the box with the box's own transform and origin: the
      // engine flattens a 3D transform in its own coordinates, so the shadow tilts exactly as the
      // box does only when it shares them.
      const frame = this.doc.createElement('div');
      frame.style.left = geometry.left / scale + 'px';
      frame.style.top = geometry.top / scale + 'px';
      frame.style.width = width / scale + 'px';
      frame.style.height = height / scale + 'px';
      if (geometry.transform && geometry.transform !== 'none') {
        frame.style.transformOrigin = geometry.transformOrigin;
        frame.style.transform = geometry.transform;
      }
      for (const area of shadow.strips) frame.append(this.canvas(shadow, area, scale));
      this.host.append(frame);
      return win.performance.now() - started;
    }

    // One strip as a canvas, placed in the box's device pixels.
    canvas(shadow, area, scale) {
      const canvas = this.doc.createElement('canvas');
      canvas.width = area.w;
      canvas.height = area.h;
      canvas.getContext('2d').putImageData(new ImageData(strip(shadow, area), area.w, area.h), 0, 0);
      canvas.style.left = area.x / scale + 'px';
      canvas.style.top = area.y / scale + 'px';
      canvas.style.width = area.w / scale + 'px';
      canvas.style.height = area.h / scale + 'px';
      return canvas;
    }
  }

  FrameShadow.parseLayers = parseLayers;
  FrameShadow.prepare = prepare;
  FrameShadow.strip = strip;
  Pictova.FrameShadow = FrameShadow;
})(typeof window !== 'undefined' ? window : globalThis);
