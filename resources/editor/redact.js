// Redaction annotations and the recognised words the redaction tool can cover.
//
// "pixelate" replaces the box by large blocks, each filled with the average colour of the
// image's own pixels under it. The blocks are computed from the image once and drawn opaque,
// so the page never shows the original pixels through them and the result cannot be sharpened
// back. "solid" fills the box with the redaction colour, and so does a pixelated box whose
// blocks could not be painted: a redaction never leaves the image visible.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});

  const MODES = ['pixelate', 'solid'];
  const DEFAULT_MODE = 'pixelate';
  const DEFAULT_COLOR = '#000000';
  const MIN_BLOCK = 8;
  const MAX_BLOCK = 48;
  // Extra room around a recognised word when a click covers it, in image points.
  const WORD_PADDING = 1;

  function normalizeMode(value) {
    return MODES.includes(value) ? value : DEFAULT_MODE;
  }

  function nextMode(current) {
    return current === 'pixelate' ? 'solid' : 'pixelate';
  }

  // Edge of one block in image pixels for a box of the given pixel size: a quarter of the
  // shorter side, at least 8 and at most 48, so that even a single line of text turns into a
  // few unreadable blocks.
  function blockSize(pixelWidth, pixelHeight) {
    const side = Math.min(pixelWidth, pixelHeight) / 4;
    return Math.max(MIN_BLOCK, Math.min(MAX_BLOCK, Math.round(side)));
  }

  // Averages RGBA pixels (straight alpha, rows top-down, width × height) in square blocks of the
  // given edge. Returns { columns, rows, colors } with one RGBA quadruple per block, row by row.
  // Blocks at the right and bottom edges average only the pixels they hold.
  function pixelateBlocks(data, width, height, block) {
    const columns = Math.max(1, Math.ceil(width / block));
    const rows = Math.max(1, Math.ceil(height / block));
    const sums = new Float64Array(columns * rows * 4);
    const counts = new Uint32Array(columns * rows);
    for (let y = 0; y < height; y++) {
      const rowBase = Math.floor(y / block) * columns;
      let offset = y * width * 4;
      // One run of pixels per block of this row, summed into the block once.
      for (let x0 = 0, column = 0; x0 < width; x0 += block, column++) {
        const x1 = Math.min(width, x0 + block);
        let r = 0;
        let g = 0;
        let b = 0;
        let a = 0;
        for (let x = x0; x < x1; x++, offset += 4) {
          r += data[offset];
          g += data[offset + 1];
          b += data[offset + 2];
          a += data[offset + 3];
        }
        const cell = rowBase + column;
        const s = cell * 4;
        sums[s] += r;
        sums[s + 1] += g;
        sums[s + 2] += b;
        sums[s + 3] += a;
        counts[cell] += x1 - x0;
      }
    }
    const colors = new Uint8ClampedArray(columns * rows * 4);
    for (let cell = 0; cell < columns * rows; cell++) {
      const n = counts[cell];
      if (n === 0) continue;
      for (let c = 0; c < 4; c++) colors[cell * 4 + c] = Math.round(sums[cell * 4 + c] / n);
    }
    return { columns, rows, colors };
  }

  // Rectangles of the text recogniser (image points, origin bottom-left) turned into boxes with
  // the origin at the top-left. Entries that are not finite numbers with a positive size are
  // dropped.
  function toTopLeftRects(rects, imageHeight, limit) {
    const result = [];
    if (!Array.isArray(rects)) return result;
    for (const r of rects) {
      if (result.length >= limit) break;
      if (!r || typeof r !== 'object') continue;
      const { x, y, width, height } = r;
      if (![x, y, width, height].every((v) => typeof v === 'number' && Number.isFinite(v))) continue;
      if (width <= 0 || height <= 0) continue;
      result.push({ x, y: imageHeight - y - height, width, height });
    }
    return result;
  }

  // Index of the last box containing the point, or -1.
  function rectIndexAt(rects, x, y) {
    for (let i = rects.length - 1; i >= 0; i--) {
      const r = rects[i];
      if (x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height) return i;
    }
    return -1;
  }

  function padRect(rect, imageSize) {
    const x = Math.max(0, rect.x - WORD_PADDING);
    const y = Math.max(0, rect.y - WORD_PADDING);
    const right = Math.min(imageSize.width, rect.x + rect.width + WORD_PADDING);
    const bottom = Math.min(imageSize.height, rect.y + rect.height + WORD_PADDING);
    return { x, y, width: Math.max(0, right - x), height: Math.max(0, bottom - y) };
  }

  // The scratch canvas that reads the capture's pixels is at most this many pixels on a side
  // (rounded down to whole blocks), so that a box of any size is read piece by piece.
  const READ_TILE = 1024;
  // The canvas that shows a pixelated box is at most this large; a larger box is shown scaled
  // up from it. Well below the largest canvas the web engine can back.
  const MAX_CANVAS_SIDE = 4096;
  const MAX_CANVAS_AREA = 4096 * 4096;

  function newCanvas(doc, width, height) {
    const canvas = doc.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    if (canvas.width !== width || canvas.height !== height) throw new Error('canvas of the wanted size refused');
    return canvas;
  }

  function context2d(canvas, options) {
    const context = canvas.getContext('2d', options);
    if (!context) throw new Error('no 2D context');
    return context;
  }

  // The capture's pixels, read from the decoded image.
  class PixelSource {
    constructor(image) {
      this.image = image;
      this.scratch = null;
      this.context = null;
    }

    get pixelWidth() {
      return this.image.naturalWidth;
    }

    get pixelHeight() {
      return this.image.naturalHeight;
    }

    // The part of a rectangle (image pixels) that lies on the image, or null when none does.
    clip(px, py, pw, ph) {
      const x0 = Math.max(0, px);
      const y0 = Math.max(0, py);
      const x1 = Math.min(this.pixelWidth, px + pw);
      const y1 = Math.min(this.pixelHeight, py + ph);
      return x1 > x0 && y1 > y0 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
    }

    scratchContext(width, height) {
      if (!this.scratch || this.scratch.width < width || this.scratch.height < height) {
        const w = Math.max(width, this.scratch ? this.scratch.width : 0);
        const h = Math.max(height, this.scratch ? this.scratch.height : 0);
        this.dispose();
        this.scratch = newCanvas(this.image.ownerDocument, w, h);
        this.context = context2d(this.scratch, { willReadFrequently: true });
      }
      return this.context;
    }

    // The average colour of each block of a region on the image, as pixelateBlocks gives it,
    // read tile by tile. Throws when the pixels cannot be read.
    averageBlocks(region, block) {
      const columns = Math.ceil(region.width / block);
      const rows = Math.ceil(region.height / block);
      const colors = new Uint8ClampedArray(columns * rows * 4);
      const tile = Math.max(1, Math.floor(READ_TILE / block)) * block;
      const context = this.scratchContext(Math.min(tile, region.width), Math.min(tile, region.height));
      context.globalCompositeOperation = 'copy';
      for (let ty = 0; ty < region.height; ty += tile) {
        for (let tx = 0; tx < region.width; tx += tile) {
          const tw = Math.min(tile, region.width - tx);
          const th = Math.min(tile, region.height - ty);
          context.drawImage(this.image, region.x + tx, region.y + ty, tw, th, 0, 0, tw, th);
          const grid = pixelateBlocks(context.getImageData(0, 0, tw, th).data, tw, th, block);
          for (let row = 0; row < grid.rows; row++) {
            const at = ((ty / block + row) * columns + tx / block) * 4;
            colors.set(grid.colors.subarray(row * grid.columns * 4, (row + 1) * grid.columns * 4), at);
          }
        }
      }
      return { columns, rows, colors };
    }

    dispose() {
      if (this.scratch) {
        this.scratch.width = 0;
        this.scratch.height = 0;
      }
      this.scratch = null;
      this.context = null;
    }
  }

  // Block colours made opaque: a transparent capture pixel turns into its colour on white rather
  // than letting anything behind the box show through.
  function opaqueOnWhite(colors) {
    const out = new Uint8ClampedArray(colors.length);
    for (let i = 0; i < colors.length; i += 4) {
      const alpha = colors[i + 3] / 255;
      for (let c = 0; c < 3; c++) out[i + c] = Math.round(colors[i + c] * alpha + 255 * (1 - alpha));
      out[i + 3] = 255;
    }
    return out;
  }

  function meanColor(colors) {
    const sum = [0, 0, 0];
    for (let i = 0; i < colors.length; i += 4) for (let c = 0; c < 3; c++) sum[c] += colors[i + c];
    const n = Math.max(1, colors.length / 4);
    return `rgb(${Math.round(sum[0] / n)},${Math.round(sum[1] / n)},${Math.round(sum[2] / n)})`;
  }

  // Paints a pixelated box into the annotation's element: one canvas pixel per block,
  // downsampled from the part of the box that lies on the image and drawn scaled up without
  // smoothing into a canvas over that part (the rest of the box gets the mean colour). Returns
  // true only when the painted canvas was read back and shows the blocks; anything else (no
  // pixel access, no canvas or context, any error) returns false and the caller covers the box
  // solid.
  function paintPixelated(el, source, annotation, pointScale) {
    try {
      if (!source) return false;
      const px = Math.round(annotation.x * pointScale);
      const py = Math.round(annotation.y * pointScale);
      const pw = Math.max(1, Math.round(annotation.width * pointScale));
      const ph = Math.max(1, Math.round(annotation.height * pointScale));
      const region = source.clip(px, py, pw, ph);
      if (!region) {
        // The box lies outside the image: there is nothing of the capture to hide.
        el.replaceChildren();
        el.style.backgroundColor = DEFAULT_COLOR;
        return true;
      }
      const block = blockSize(pw, ph);
      const grid = source.averageBlocks(region, block);
      const colors = opaqueOnWhite(grid.colors);
      const doc = el.ownerDocument;

      const blocks = newCanvas(doc, grid.columns, grid.rows);
      const blocksContext = context2d(blocks);
      const blockPixels = blocksContext.createImageData(grid.columns, grid.rows);
      blockPixels.data.set(colors);
      blocksContext.putImageData(blockPixels, 0, 0);

      const scale = Math.min(
        1,
        MAX_CANVAS_SIDE / region.width,
        MAX_CANVAS_SIDE / region.height,
        Math.sqrt(MAX_CANVAS_AREA / (region.width * region.height))
      );
      const width = Math.max(1, Math.round(region.width * scale));
      const height = Math.max(1, Math.round(region.height * scale));
      const canvas = newCanvas(doc, width, height);
      const context = context2d(canvas);
      context.imageSmoothingEnabled = false;
      // Blocks are laid from the corner of the part of the box on the image; the last ones are
      // cut by the canvas edge.
      context.drawImage(blocks, 0, 0, grid.columns * block * scale, grid.rows * block * scale);

      // The first block's centre must show that block's colour, opaque.
      const probe = Math.min(Math.floor((block * scale) / 2), width - 1, height - 1);
      const shown = context.getImageData(probe, probe, 1, 1).data;
      const near = (c) => Math.abs(shown[c] - colors[c]) <= 2;
      if (!(shown[3] === 255 && near(0) && near(1) && near(2))) return false;

      canvas.className = 'pv-pixels draggable';
      canvas.style.left = region.x / pointScale - annotation.x + 'px';
      canvas.style.top = region.y / pointScale - annotation.y + 'px';
      canvas.style.width = region.width / pointScale + 'px';
      canvas.style.height = region.height / pointScale + 'px';
      el.replaceChildren(canvas);
      el.style.backgroundColor = meanColor(colors);
      return true;
    } catch (e) {
      return false;
    }
  }

  function createElement(doc) {
    const el = doc.createElement('div');
    el.className = 'pv-ann pv-redact draggable';
    return el;
  }

  // Shows the box. A pixelated box is painted again only when its place, size or the image
  // scale changed; one that could not be painted is covered solid in the annotation's colour.
  // Returns false when the pixelation had to fall back to the solid cover.
  function updateElement(el, annotation, color, source, pointScale) {
    el.style.left = annotation.x + 'px';
    el.style.top = annotation.y + 'px';
    el.style.width = annotation.width + 'px';
    el.style.height = annotation.height + 'px';
    let solid = normalizeMode(annotation.redactMode) === 'solid';
    let painted = true;
    if (!solid) {
      const key = [annotation.x, annotation.y, annotation.width, annotation.height, pointScale].join(',');
      if (el.dataset.pixelKey !== key) {
        el.dataset.pixelKey = key;
        el.dataset.pixelFailed = paintPixelated(el, source, annotation, pointScale) ? '' : 'true';
        painted = el.dataset.pixelFailed === '';
      }
      solid = el.dataset.pixelFailed === 'true';
    } else {
      el.dataset.pixelKey = '';
    }
    if (solid) {
      el.replaceChildren();
      el.style.backgroundColor = color;
    }
    el.classList.toggle('pv-redact-solid', solid);
    el.classList.toggle('pv-redact-pixelate', !solid);
    return painted;
  }

  Pictova.Redact = {
    MODES,
    DEFAULT_MODE,
    DEFAULT_COLOR,
    normalizeMode,
    nextMode,
    blockSize,
    pixelateBlocks,
    toTopLeftRects,
    rectIndexAt,
    padRect,
    PixelSource,
    paintPixelated,
    createElement,
    updateElement,
  };
})(typeof globalThis !== 'undefined' ? globalThis : window);
