// Redaction annotations and the recognised words the redaction tool can cover.
//
// "pixelate" replaces the box by large blocks, each filled with the average colour of the
// image's own pixels under it. The blocks are computed from the image once and drawn opaque,
// so the page never shows the original pixels through them and the result cannot be sharpened
// back. "solid" fills the box with the redaction colour.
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

  // The capture's pixels under a box, read from the decoded image. Only the box's part of the
  // image is drawn into a scratch canvas, so a small box on a large capture stays cheap.
  class PixelSource {
    constructor(image) {
      this.image = image;
      this.canvas = null;
      this.context = null;
      this.readable = null;
    }

    get pixelWidth() {
      return this.image.naturalWidth;
    }

    get pixelHeight() {
      return this.image.naturalHeight;
    }

    // False when the image's pixels cannot be read (an image the page may show but not read),
    // in which case boxes are covered solid instead.
    prepare() {
      if (this.readable !== null) return this.readable;
      try {
        this.canvas = this.image.ownerDocument.createElement('canvas');
        this.canvas.width = 1;
        this.canvas.height = 1;
        this.context = this.canvas.getContext('2d', { willReadFrequently: true });
        this.context.drawImage(this.image, 0, 0, 1, 1, 0, 0, 1, 1);
        this.context.getImageData(0, 0, 1, 1);
        this.readable = true;
      } catch (e) {
        this.readable = false;
      }
      return this.readable;
    }

    // Pixels of a rectangle in image pixels, clipped to the image; null when nothing is left.
    read(px, py, pw, ph) {
      if (!this.prepare()) return null;
      const x0 = Math.max(0, px);
      const y0 = Math.max(0, py);
      const x1 = Math.min(this.pixelWidth, px + pw);
      const y1 = Math.min(this.pixelHeight, py + ph);
      if (x1 <= x0 || y1 <= y0) return null;
      const width = x1 - x0;
      const height = y1 - y0;
      if (this.canvas.width < width || this.canvas.height < height) {
        this.canvas.width = Math.max(this.canvas.width, width);
        this.canvas.height = Math.max(this.canvas.height, height);
      }
      this.context.globalCompositeOperation = 'copy';
      this.context.drawImage(this.image, x0, y0, width, height, 0, 0, width, height);
      const data = this.context.getImageData(0, 0, width, height);
      return { x: x0, y: y0, width, height, data: data.data };
    }

    dispose() {
      if (this.canvas) {
        this.canvas.width = 0;
        this.canvas.height = 0;
      }
      this.canvas = null;
      this.context = null;
      this.readable = null;
    }
  }

  // Draws the pixelated box into a canvas of the box's pixel size. Returns false when the
  // image's pixels are not readable.
  function paintPixelated(canvas, source, annotation, pointScale) {
    const px = Math.round(annotation.x * pointScale);
    const py = Math.round(annotation.y * pointScale);
    const pw = Math.max(1, Math.round(annotation.width * pointScale));
    const ph = Math.max(1, Math.round(annotation.height * pointScale));
    if (!source || !source.prepare()) return false;
    canvas.width = pw;
    canvas.height = ph;
    const context = canvas.getContext('2d');
    const block = blockSize(pw, ph);
    const region = source.read(px, py, pw, ph);
    if (!region) {
      // The box lies outside the image: there is nothing of the capture to hide.
      context.fillStyle = DEFAULT_COLOR;
      context.fillRect(0, 0, pw, ph);
      return true;
    }
    // Blocks are laid from the corner of the part of the box that lies on the image, so the grid
    // moves with the box.
    const offsetX = region.x - px;
    const offsetY = region.y - py;
    const grid = pixelateBlocks(region.data, region.width, region.height, block);
    let meanR = 0;
    let meanG = 0;
    let meanB = 0;
    let cells = 0;
    for (let i = 0; i < grid.columns * grid.rows; i++) {
      meanR += grid.colors[i * 4];
      meanG += grid.colors[i * 4 + 1];
      meanB += grid.colors[i * 4 + 2];
      cells++;
    }
    // Parts of the box outside the image get the region's mean colour.
    context.fillStyle = `rgb(${Math.round(meanR / cells)},${Math.round(meanG / cells)},${Math.round(meanB / cells)})`;
    context.fillRect(0, 0, pw, ph);
    for (let row = 0; row < grid.rows; row++) {
      for (let column = 0; column < grid.columns; column++) {
        const i = (row * grid.columns + column) * 4;
        const c = grid.colors;
        // The output is always opaque: a transparent capture pixel turns into the block's colour
        // on white rather than letting anything behind show through.
        const alpha = c[i + 3] / 255;
        const r = Math.round(c[i] * alpha + 255 * (1 - alpha));
        const g = Math.round(c[i + 1] * alpha + 255 * (1 - alpha));
        const b = Math.round(c[i + 2] * alpha + 255 * (1 - alpha));
        context.fillStyle = `rgb(${r},${g},${b})`;
        context.fillRect(offsetX + column * block, offsetY + row * block, block, block);
      }
    }
    return true;
  }

  function createElement(doc) {
    const el = doc.createElement('div');
    el.className = 'pv-ann pv-redact draggable';
    return el;
  }

  // Shows the box. The pixelated canvas is only redrawn when the box or the mode changed.
  function updateElement(el, annotation, color, source, pointScale) {
    el.style.left = annotation.x + 'px';
    el.style.top = annotation.y + 'px';
    el.style.width = annotation.width + 'px';
    el.style.height = annotation.height + 'px';
    let mode = normalizeMode(annotation.redactMode);
    if (mode === 'pixelate') {
      const key = [annotation.x, annotation.y, annotation.width, annotation.height, pointScale].join(',');
      let canvas = el.firstElementChild;
      if (!canvas || el.dataset.pixelKey !== key) {
        canvas = canvas || el.ownerDocument.createElement('canvas');
        canvas.className = 'pv-pixels draggable';
        if (paintPixelated(canvas, source, annotation, pointScale)) {
          if (!canvas.parentNode) el.appendChild(canvas);
          el.dataset.pixelKey = key;
        } else {
          mode = 'solid';
          el.dataset.pixelKey = '';
        }
      }
    }
    if (mode === 'solid') {
      el.replaceChildren();
      el.dataset.pixelKey = '';
      el.style.backgroundColor = color;
    } else {
      el.style.backgroundColor = '';
    }
    el.classList.toggle('pv-redact-solid', mode === 'solid');
    el.classList.toggle('pv-redact-pixelate', mode === 'pixelate');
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
