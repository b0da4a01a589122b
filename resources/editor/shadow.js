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
      const top = cut ? blurredCut(cut, corner, sigma, reach, -shift) : null;
      return {
        sigma,
        dx,
        whole,
        shift,
        color: layer.color,
        alpha: layer.alpha,
        // Seen from the top corners the layer lies lower by its fraction of a pixel; seen from
        // the bottom ones, higher (the same table when it has no fraction).
        top,
        bottom: cut && shift !== 0 ? blurredCut(cut, corner, sigma, reach, shift) : top,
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
    const count = layers.length;
    const data = new Uint8ClampedArray(area.w * area.h * 4);
    // A strip centred on the box, with every layer centred across, is its own mirror image:
    // its right half is copied from its left half.
    const mirrored = layers.every((l) => l.dx === 0) && 2 * area.x + area.w === width;
    const columnsWorkedOut = mirrored ? Math.ceil(area.w / 2) : area.w;
    // Each layer's blurred rectangle is the product of a column and a row profile.
    const columns = layers.map((l) => {
      const profile = new Float64Array(area.w);
      for (let x = 0; x < area.w; x++) profile[x] = mass(l.dx, l.dx + width, area.x + x + 0.5, l.sigma);
      return profile;
    });
    const rows = layers.map((l) => {
      const profile = new Float64Array(area.h);
      const top = l.whole + l.shift;
      for (let y = 0; y < area.h; y++) profile[y] = mass(top, top + height, area.y + y + 0.5, l.sigma);
      return profile;
    });
    // Away from the corners, every layer of a column inside the box's width sees that whole
    // width, so the shadow does not change along the row there (and likewise down a column
    // inside the box's height): such pixels copy the last one worked out, most of the strips.
    const far = (local, extent, offsetOf) => local >= corner && extent - 1 - local >= corner &&
      layers.every((l) => !l.top || (local - offsetOf(l) >= corner + l.top.reach &&
        extent - 1 - (local - offsetOf(l)) >= corner + l.top.reach));
    const flatColumn = new Uint8Array(area.w);
    const flatRow = new Uint8Array(area.h);
    for (let x = 0; x < area.w; x++) {
      flatColumn[x] = far(area.x + x, width, (l) => l.dx) && columns.every((p) => Math.abs(1 - p[x]) < 1e-7);
    }
    for (let y = 0; y < area.h; y++) {
      flatRow[y] = far(area.y + y, height, (l) => l.whole) && rows.every((p) => Math.abs(1 - p[y]) < 1e-7);
    }
    // Where each column and row meets each layer's blurred corners: the index into the corner
    // table (its column from the left or right edge, its row from the top or bottom one times
    // the table's width), or -1 out of the table's reach.
    const sizes = layers.map((l) => (l.top ? l.top.size : 0));
    const cornerIndex = (local, extent, offset, size, reach, rowsOf) => {
      const near = local - offset + reach;
      const far = extent - 1 - (local - offset) + reach;
      return [near >= 0 && near < size ? near * rowsOf : -1, far >= 0 && far < size ? far * rowsOf : -1];
    };
    const fromLeft = new Int32Array(count * area.w).fill(-1);
    const fromRight = new Int32Array(count * area.w).fill(-1);
    if (cut) {
      for (let k = 0; k < count; k++) {
        const l = layers[k];
        for (let x = 0; x < area.w; x++) {
          const [near, far] = cornerIndex(area.x + x, width, l.dx, sizes[k], l.top.reach, 1);
          fromLeft[k * area.w + x] = near;
          fromRight[k * area.w + x] = far;
        }
      }
    }
    const columnMass = new Float64Array(count * area.w);
    for (let k = 0; k < count; k++) columnMass.set(columns[k], k * area.w);
    const alphas = Float64Array.from(layers, (l) => l.alpha);
    // All layers of one colour (the style sheet's are black) are laid by their alpha alone.
    const oneColour = layers.every((l) => l.color.every((c, i) => c === layers[0].color[i]));
    const rowMass = new Float64Array(count);
    const topRow = new Int32Array(count);
    const bottomRow = new Int32Array(count);
    const tops = layers.map((l) => (l.top ? l.top.table : null));
    const bottoms = layers.map((l) => (l.bottom ? l.bottom.table : null));
    // Pixels as 32-bit words, to copy and fill whole pixels.
    const words = new Uint32Array(data.buffer);
    let lastFlatRow = -1;
    for (let y = 0; y < area.h; y++) {
      const row = y * area.w;
      if (flatRow[y] && lastFlatRow >= 0) {
        words.copyWithin(row, lastFlatRow * area.w, (lastFlatRow + 1) * area.w);
        continue;
      }
      const py = area.y + y;
      const cornerRow = cut ? (py < corner ? py : height - 1 - py < corner ? height - 1 - py : -1) : -1;
      for (let k = 0; k < count; k++) {
        rowMass[k] = rows[k][y];
        if (cut) {
          const l = layers[k];
          const [near, far] = cornerIndex(py, height, l.whole, sizes[k], l.top.reach, sizes[k]);
          topRow[k] = near;
          bottomRow[k] = far;
        } else {
          topRow[k] = -1;
          bottomRow[k] = -1;
        }
      }
      for (let x = 0; x < columnsWorkedOut; x++) {
        if (x > 0 && flatColumn[x] && flatColumn[x - 1]) {
          // The rest of a flat stretch is the pixel that began it.
          let end = x;
          while (end < columnsWorkedOut && flatColumn[end]) end++;
          words.fill(words[row + x - 1], row + x, row + end);
          x = end - 1;
          continue;
        }
        const px = area.x + x;
        // How much of the pixel the box itself covers: no shadow is drawn there.
        let inside = 0;
        if (px >= 0 && py >= 0 && px < width && py < height) {
          inside = 1;
          if (cornerRow >= 0) {
            const i = px < corner ? px : width - 1 - px < corner ? width - 1 - px : -1;
            if (i >= 0) inside = 1 - cut[cornerRow * corner + i];
          }
        }
        if (inside >= 1) continue;
        // Source-over from the last layer up, in premultiplied colour.
        let r = 0;
        let g = 0;
        let b = 0;
        let a = 0;
        for (let k = count - 1; k >= 0; k--) {
          let m = columnMass[k * area.w + x] * rowMass[k];
          if (m <= 0) continue;
          // What the rounded corners cut off the layer's rectangle, blurred: the four corners
          // are mirror images of the top left one.
          const t = topRow[k];
          const u = bottomRow[k];
          if (t >= 0 || u >= 0) {
            const left = fromLeft[k * area.w + x];
            const right = fromRight[k * area.w + x];
            if (t >= 0) {
              if (left >= 0) m -= tops[k][t + left];
              if (right >= 0) m -= tops[k][t + right];
            }
            if (u >= 0) {
              if (left >= 0) m -= bottoms[k][u + left];
              if (right >= 0) m -= bottoms[k][u + right];
            }
            if (m <= 0) continue;
          }
          const sa = (m < 1 ? m : 1) * alphas[k];
          if (!oneColour) {
            const colour = layers[k].color;
            r = colour[0] * sa + r * (1 - sa);
            g = colour[1] * sa + g * (1 - sa);
            b = colour[2] * sa + b * (1 - sa);
          }
          a = sa + a * (1 - sa);
        }
        if (a <= 0) continue;
        const o = (row + x) * 4;
        if (oneColour) {
          data[o] = layers[0].color[0];
          data[o + 1] = layers[0].color[1];
          data[o + 2] = layers[0].color[2];
        } else {
          data[o] = r / a;
          data[o + 1] = g / a;
          data[o + 2] = b / a;
        }
        data[o + 3] = a * (1 - inside) * 255;
      }
      if (mirrored) {
        for (let x = columnsWorkedOut; x < area.w; x++) words[row + x] = words[row + area.w - 1 - x];
      }
      if (flatRow[y]) lastFlatRow = y;
    }
    return data;
  }

  // The same strip seen in a mirror: for the right side, drawn from the left one.
  function mirror(data, w, h) {
    const from = new Uint32Array(data.buffer);
    const out = new Uint8ClampedArray(data.length);
    const to = new Uint32Array(out.buffer);
    for (let y = 0; y < h; y++) {
      const row = y * w;
      for (let x = 0; x < w; x++) to[row + x] = from[row + w - 1 - x];
    }
    return out;
  }

  // Whether a computed transform leaves the box's plane where it is: none, or a perspective
  // with no rotation (the frame's look without tilt), which would only cost the shadow a
  // layer of its own.
  function flat(transform) {
    if (!transform || transform === 'none') return true;
    const m = /^matrix3d\(([^)]*)\)$/.exec(transform);
    if (!m) return false;
    const v = m[1].split(',').map(Number);
    const identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, null, 0, 0, 0, 1];
    return v.length === 16 && identity.every((want, i) => want === null || Math.abs(v[i] - want) < 1e-9);
  }

  class FrameShadow {
    constructor(doc, box) {
      this.doc = doc;
      this.box = box;
      this.host = null;
      this.key = '';
      this.place = '';
      // What the box's layout looked like at the last look, and whether the style sheet changed
      // since: a render that changed neither (an annotation drawn or moved) looks no further.
      this.layout = '';
      this.restyled = true;
      if (!box || !box.parentNode) return;
      this.host = doc.createElement('div');
      this.host.className = 'pv-frame-shadow';
      this.host.setAttribute('aria-hidden', 'true');
      // The strips lie in a frame over the box with the box's own transform and origin: the
      // engine flattens a 3D transform in its own coordinates, so the shadow tilts exactly as the
      // box does only when it shares them.
      this.frame = doc.createElement('div');
      this.host.append(this.frame);
      box.parentNode.insertBefore(this.host, box);
    }

    clear() {
      if (!this.host) return;
      this.frame.replaceChildren();
      this.key = '';
    }

    // The style sheet changed: the next update looks at the box again.
    styleChanged() {
      this.restyled = true;
    }

    // Follows the box: the frame moves with it when it moved, and the strips are drawn again
    // when its size, corners, layers or pixel scale changed. Returns the milliseconds the drawing
    // took, or null when nothing was drawn.
    update() {
      if (!this.host) return null;
      const win = this.doc.defaultView;
      const layout = [this.box.offsetLeft, this.box.offsetTop, this.box.offsetWidth, this.box.offsetHeight,
        win.devicePixelRatio].join(' ');
      if (!this.restyled && layout === this.layout) return null;
      this.layout = layout;
      this.restyled = false;
      const style = win.getComputedStyle(this.box);
      const layers = parseLayers(style.getPropertyValue('--frame-shadow'));
      if (!layers.length || style.display === 'none') {
        this.clear();
        return null;
      }
      // The box's own rectangle, before its transform.
      this.box.style.transform = 'none';
      const rect = this.box.getBoundingClientRect();
      this.box.style.transform = '';
      // A transform of the style sheet that moves nothing is left off the box too: it would
      // only cost the box a layer of its own.
      const boxTransform = style.transform;
      if (flat(boxTransform)) this.box.style.transform = 'none';
      const origin = this.host.getBoundingClientRect();
      const scale = Math.max(1, win.devicePixelRatio || 1);
      const left = Math.round((rect.left - origin.left) * scale);
      const top = Math.round((rect.top - origin.top) * scale);
      const width = Math.round((rect.right - origin.left) * scale) - left;
      const height = Math.round((rect.bottom - origin.top) * scale) - top;
      const radius = parseFloat(style.borderTopLeftRadius) || 0;
      const transform = flat(boxTransform) ? '' : boxTransform;
      const place = JSON.stringify([left, top, width, height, scale, transform, style.transformOrigin]);
      if (place !== this.place) {
        this.place = place;
        this.frame.style.left = left / scale + 'px';
        this.frame.style.top = top / scale + 'px';
        this.frame.style.width = width / scale + 'px';
        this.frame.style.height = height / scale + 'px';
        this.frame.style.transformOrigin = transform ? style.transformOrigin : '';
        this.frame.style.transform = transform;
      }
      const key = JSON.stringify([width, height, radius, scale, layers]);
      if (key === this.key) return null;
      this.key = key;
      this.frame.replaceChildren();
      if (width <= 0 || height <= 0) return null;
      const started = win.performance.now();
      const device = layers.map((l) => ({ ...l, x: l.x * scale, y: l.y * scale, blur: l.blur * scale }));
      const shadow = prepare(width, height, radius * scale, device);
      const drawn = new Map();
      for (const area of shadow.strips) {
        // The right side is the left one mirrored when every layer is centred across.
        const left = shadow.strips.find((other) => other.x + other.w === 0 && other.y === area.y && other.h === area.h);
        const pixels = area.x === width && left && drawn.has(left) && shadow.layers.every((l) => l.dx === 0)
          ? mirror(drawn.get(left), area.w, area.h)
          : strip(shadow, area);
        drawn.set(area, pixels);
        this.frame.append(this.canvas(pixels, area, scale));
      }
      return win.performance.now() - started;
    }

    // One strip as a canvas, placed in the box's device pixels.
    canvas(pixels, area, scale) {
      const canvas = this.doc.createElement('canvas');
      canvas.width = area.w;
      canvas.height = area.h;
      canvas.getContext('2d').putImageData(new ImageData(pixels, area.w, area.h), 0, 0);
      canvas.style.left = area.x / scale + 'px';
      canvas.style.top = area.y / scale + 'px';
      canvas.style.width = area.w / scale + 'px';
      canvas.style.height = area.h / scale + 'px';
      return canvas;
    }
  }

  // Draws a shadow of a typical look, thrown away, so that the engine has compiled the drawing
  // before the first capture needs it: run cold, it takes about twice as long.
  FrameShadow.warmUp = () => {
    const layers = [1, 2, 4, 8, 16, 32].map((y) => ({ x: 0, y, blur: 2 * y, color: [0, 0, 0], alpha: 0.1 }));
    for (let round = 0; round < 2; round++) {
      const shadow = prepare(480, 300, 12 + round, layers);
      for (const area of shadow.strips) strip(shadow, area);
    }
  };

  FrameShadow.parseLayers = parseLayers;
  FrameShadow.prepare = prepare;
  FrameShadow.strip = strip;
  FrameShadow.mirror = mirror;
  Pictova.FrameShadow = FrameShadow;
})(typeof window !== 'undefined' ? window : globalThis);
