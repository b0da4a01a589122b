// The annotation engine of the editor page: the annotation document and its serial, undo and
// redo, the tools, selection, keyboard handling, the commands the editor sends (the global
// upper-case functions) and, in the page shell, window.PictovaEditor.
//
// Two kinds of page load this file. The page shell (viewer.html, <html data-pictova-page="shell">)
// is loaded once and receives captures through window.PictovaEditor. A generated document embeds
// one image and the window.PICTOVA_* globals; there the engine reads everything from the page.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});
  const { Text, Arrow, Shape, Redact } = Pictova;

  const ANNOTATION_TYPES = ['text', 'arrow', 'shape', 'redact'];
  const ANNOTATION_KEYS = [
    'id', 'type', 'color', 'zIndex', 'x', 'y', 'width', 'height', 'angle', 'startX', 'startY',
    'endX', 'endY', 'text', 'fontSize', 'shapeType', 'redactMode', 'arrowStyle', 'arrowWeight',
  ];
  const NUMBER_KEYS = ['x', 'y', 'width', 'height', 'angle', 'startX', 'startY', 'endX', 'endY', 'fontSize'];
  const STRING_KEYS = ['color', 'text', 'shapeType', 'redactMode', 'arrowStyle', 'arrowWeight'];
  const MAX_ANNOTATIONS = 1000;
  const MAX_Z_INDEX = 1000000;
  const MAX_COORDINATE = 10000000;
  const MAX_ID_BYTES = 256;
  const MAX_DOCUMENT_BYTES = 5242880;
  const MAX_TEXT_RECTS = 20000;
  const HISTORY_LIMIT = 200;

  // ---------------------------------------------------------------------------------------------
  // The document format: decoding with type checks, the validity rules, and encoding with the
  // keys in their fixed order and absent values left out.

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function isPresent(object, key) {
    return object[key] !== undefined && object[key] !== null;
  }

  function isHexColor(value) {
    return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value);
  }

  function decodeRect(value, name, keys) {
    if (!isObject(value)) throw new Error(`${name} is not an object`);
    const rect = {};
    for (const key of keys) {
      if (typeof value[key] !== 'number') throw new Error(`${name}.${key} is not a number`);
      rect[key] = value[key];
    }
    return rect;
  }

  function decodeAnnotation(value, index) {
    const where = `annotation ${index}`;
    if (!isObject(value)) throw new Error(`${where} is not an object`);
    if (typeof value.id !== 'string') throw new Error(`${where}: id is not text`);
    if (typeof value.type !== 'string') throw new Error(`${where}: type is not text`);
    if (!Number.isSafeInteger(value.zIndex)) throw new Error(`${where}: zIndex is not an integer`);
    const annotation = {};
    for (const key of ANNOTATION_KEYS) {
      if (!isPresent(value, key)) continue;
      const v = value[key];
      if (STRING_KEYS.includes(key) && typeof v !== 'string') throw new Error(`${where}: ${key} is not text`);
      if (NUMBER_KEYS.includes(key) && typeof v !== 'number') throw new Error(`${where}: ${key} is not a number`);
      annotation[key] = v;
    }
    return annotation;
  }

  // Reads a document state as received over the bridge. Unknown keys are dropped; a missing
  // required key or a value of the wrong type throws.
  function decodeState(value) {
    if (!isObject(value)) throw new Error('state is not an object');
    if (!Number.isSafeInteger(value.version)) throw new Error('version is not an integer');
    if (!Number.isSafeInteger(value.documentSerial) || value.documentSerial < 0) {
      throw new Error('documentSerial is not an unsigned integer');
    }
    if (!Array.isArray(value.annotations)) throw new Error('annotations is not a list');
    return {
      version: value.version,
      documentSerial: value.documentSerial,
      canvasRect: decodeRect(value.canvasRect, 'canvasRect', ['x', 'y', 'width', 'height']),
      imageRect: decodeRect(value.imageRect, 'imageRect', ['x', 'y', 'width', 'height']),
      imageSize: decodeRect(value.imageSize, 'imageSize', ['width', 'height']),
      annotations: value.annotations.map(decodeAnnotation),
    };
  }

  function encodeAnnotation(annotation) {
    const out = {};
    for (const key of ANNOTATION_KEYS) {
      if (isPresent(annotation, key)) out[key] = annotation[key];
    }
    return out;
  }

  function encodeState(state) {
    return {
      version: state.version,
      documentSerial: state.documentSerial,
      canvasRect: { x: state.canvasRect.x, y: state.canvasRect.y, width: state.canvasRect.width, height: state.canvasRect.height },
      imageRect: { x: state.imageRect.x, y: state.imageRect.y, width: state.imageRect.width, height: state.imageRect.height },
      imageSize: { width: state.imageSize.width, height: state.imageSize.height },
      annotations: state.annotations.map(encodeAnnotation),
    };
  }

  // Why an annotation breaks the rules, or null when it is valid.
  function annotationProblem(a) {
    if (a.id.length === 0) return 'empty id';
    if (Text.utf8Length(a.id) > MAX_ID_BYTES) return 'id longer than 256 bytes';
    if (a.zIndex > MAX_Z_INDEX) return 'zIndex above 1000000';
    if (!ANNOTATION_TYPES.includes(a.type)) return `unknown type ${JSON.stringify(a.type)}`;
    for (const key of NUMBER_KEYS) {
      if (!isPresent(a, key)) continue;
      if (!Number.isFinite(a[key]) || Math.abs(a[key]) > MAX_COORDINATE) return `${key} out of range`;
    }
    if ((isPresent(a, 'width') && a.width < 0) || (isPresent(a, 'height') && a.height < 0)) return 'negative size';
    if (isPresent(a, 'fontSize') && (a.fontSize < 1 || a.fontSize > 512)) return 'fontSize out of range';
    if (isPresent(a, 'text') && Text.utf8Length(a.text) > Text.MAX_TEXT_BYTES) return 'text too long';
    const has = (...keys) => keys.every((key) => isPresent(a, key));
    switch (a.type) {
      case 'arrow':
        if (!has('startX', 'startY', 'endX', 'endY')) return 'arrow without both ends';
        if (!Arrow.STYLES.includes(a.arrowStyle)) return 'arrow without a known style';
        if (!Arrow.WEIGHTS.includes(a.arrowWeight)) return 'arrow without a known weight';
        return null;
      case 'text':
        return has('x', 'y', 'text', 'fontSize') ? null : 'text without position, text or size';
      case 'shape':
        if (!has('x', 'y', 'width', 'height')) return 'shape without a box';
        return Shape.TYPES.includes(a.shapeType) ? null : 'shape without a known shape type';
      default:
        if (!has('x', 'y', 'width', 'height')) return 'redaction without a box';
        return Redact.MODES.includes(a.redactMode) ? null : 'redaction without a known mode';
    }
  }

  function finiteRect(rect, keys) {
    return keys.every((key) => Number.isFinite(rect[key]));
  }

  // Why a decoded state breaks the rules, or null when it is valid.
  function stateProblem(state) {
    if (state.version !== 1) return 'version is not 1';
    if (state.annotations.length > MAX_ANNOTATIONS) return 'more than 1000 annotations';
    for (const name of ['canvasRect', 'imageRect']) {
      const r = state[name];
      if (!finiteRect(r, ['x', 'y', 'width', 'height']) || !(r.width > 0) || !(r.height > 0)) {
        return `${name} is empty or not finite`;
      }
    }
    const size = state.imageSize;
    if (!finiteRect(size, ['width', 'height']) || !(size.width > 0) || !(size.height > 0)) {
      return 'imageSize is empty or not finite';
    }
    const ids = new Set();
    for (const a of state.annotations) {
      if (ids.has(a.id)) return `duplicate id ${JSON.stringify(a.id)}`;
      ids.add(a.id);
      const problem = annotationProblem(a);
      if (problem) return problem;
    }
    let json;
    try {
      json = JSON.stringify(encodeState(state));
    } catch (e) {
      return 'cannot be encoded';
    }
    if (Text.utf8Length(json) > MAX_DOCUMENT_BYTES) return 'larger than 5 MiB';
    return null;
  }

  // Decodes and checks a received state: { state } or { error }.
  function parseState(value) {
    let state;
    try {
      state = decodeState(value);
    } catch (e) {
      return { error: e.message };
    }
    const problem = stateProblem(state);
    return problem ? { error: problem } : { state };
  }

  // ---------------------------------------------------------------------------------------------
  // Undo and redo over whole snapshots of the annotation list. Consecutive changes that share a
  // key (typing into one text, nudging one annotation) make a single step.

  function copyAnnotations(list) {
    return list.map((a) => ({ ...a }));
  }

  class History {
    constructor(limit = HISTORY_LIMIT) {
      this.limit = limit;
      this.clear();
    }

    clear() {
      this.undoStack = [];
      this.redoStack = [];
      this.lastKey = null;
    }

    // Records the list as it was before a change.
    record(before, key) {
      if (!(key && key === this.lastKey && this.undoStack.length > 0)) {
        this.undoStack.push(copyAnnotations(before));
        if (this.undoStack.length > this.limit) this.undoStack.shift();
      }
      this.lastKey = key || null;
      this.redoStack = [];
    }

    breakCoalescing() {
      this.lastKey = null;
    }

    // The list to show after undoing, or null when there is nothing to undo.
    undo(current) {
      if (this.undoStack.length === 0) return null;
      this.redoStack.push(copyAnnotations(current));
      this.lastKey = null;
      return this.undoStack.pop();
    }

    redo(current) {
      if (this.redoStack.length === 0) return null;
      this.undoStack.push(copyAnnotations(current));
      this.lastKey = null;
      return this.redoStack.pop();
    }
  }

  function round2(value) {
    return Math.round(value * 100) / 100;
  }

  function clampCoordinate(value) {
    return Math.max(-1000000, Math.min(1000000, value));
  }

  Pictova.Document = {
    ANNOTATION_TYPES,
    ANNOTATION_KEYS,
    MAX_ANNOTATIONS,
    isHexColor,
    decodeState,
    encodeState,
    encodeAnnotation,
    stateProblem,
    parseState,
    History,
    round2,
  };

  if (typeof document === 'undefined') return;

  // ---------------------------------------------------------------------------------------------
  // The engine in the page.

  const MODES_BY_TOOL = { text: 'add-text', arrow: 'add-arrow', redact: 'redact', shape: 'add-shape' };
  const TOOL_KEYS = { 1: 'add-text', 2: 'add-arrow', 3: 'redact', 4: 'add-shape' };
  const MIN_DRAG = 3;
  const MIN_ARROW_LENGTH = 5;
  const HANDLE_SIZE = 10;

  class Editor {
    constructor(win, route) {
      this.win = win;
      this.doc = win.document;
      this.route = route;
      this.generationID = null;
      this.imageSize = null;
      this.annotations = [];
      this.serial = 0;
      this.history = new History();
      this.defaults = {
        colors: { text: '#ff0000', arrow: '#ff0000', shape: '#ff0000', redact: Redact.DEFAULT_COLOR },
        textSize: Text.DEFAULT_SIZE,
        redactMode: Redact.DEFAULT_MODE,
        arrowStyle: Arrow.DEFAULT_STYLE,
        arrowWeight: Arrow.DEFAULT_WEIGHT,
        shapeType: Shape.DEFAULT_TYPE,
      };
      this.mode = 'free';
      this.selectedId = null;
      this.editing = null;
      this.drag = null;
      this.editSessions = 0;
      this.idCounter = 0;
      this.autoRedactIds = new Set();
      this.textRects = [];
      this.hoverWord = -1;
      this.captureState = 'none';
      this.loadToken = 0;
      this.captureRevision = null;
      this.pendingRevisions = [];
      this.paintedRevision = 0;
      this.paintedSerial = 0;
      this.frameQueued = false;
      this.elements = new Map();
      this.pixelSource = null;
      this.viewScale = 1;
      this.pressHandled = false;
      this.styleToken = 0;
      this.stylePending = false;
      this.findPage();
      this.buildLayer();
      this.listen();
    }

    // --- messages to the native side ---

    post(name, payload) {
      try {
        const handler = this.win.webkit && this.win.webkit.messageHandlers && this.win.webkit.messageHandlers.events;
        if (!handler) return;
        handler.postMessage(payload === undefined ? { name } : { name, payload });
      } catch (e) {
        // A page without the bridge (opened on its own) has nobody to tell.
      }
    }

    log(text) {
      try {
        const handler = this.win.webkit && this.win.webkit.messageHandlers && this.win.webkit.messageHandlers.logging;
        if (handler) handler.postMessage('pictova page: ' + text);
      } catch (e) {
        // Nothing to log to.
      }
    }

    // --- page structure ---

    findPage() {
      this.target = this.doc.getElementById('target');
      this.imageBox = this.target ? this.target.querySelector('.image') : null;
      this.img = this.imageBox ? this.imageBox.querySelector('img') : null;
      this.styleElement = this.doc.getElementById('injected-style');
      this.watermark = this.doc.getElementById('watermark');
    }

    buildLayer() {
      const doc = this.doc;
      this.layer = doc.createElement('div');
      this.layer.className = 'pv-layer';
      this.stage = doc.createElement('div');
      this.stage.className = 'pv-stage';
      this.annotationHost = doc.createElement('div');
      this.annotationHost.className = 'pv-annotations';
      this.chrome = doc.createElement('div');
      this.chrome.className = 'pv-chrome';
      this.wordHighlight = doc.createElement('div');
      this.wordHighlight.className = 'pv-word-highlight';
      this.wordHighlight.hidden = true;
      this.stage.append(this.annotationHost, this.wordHighlight, this.chrome);
      this.layer.append(this.stage);
      if (this.imageBox) this.imageBox.append(this.layer);
    }

    listen() {
      const win = this.win;
      this.layer.addEventListener('pointerdown', (e) => this.onPointerDown(e));
      this.doc.addEventListener('pointerdown', (e) => this.onDocumentPointerDown(e));
      win.addEventListener('mousedown', (e) => this.onMouseDown(e), true);
      win.addEventListener('pointermove', (e) => this.onPointerMove(e));
      win.addEventListener('pointerup', (e) => this.onPointerUp(e));
      win.addEventListener('pointercancel', () => this.cancelDrag());
      win.addEventListener('keydown', (e) => this.onKeyDown(e));
      win.addEventListener('resize', () => this.requestRender());
      this.layer.addEventListener('input', (e) => this.onInput(e));
      this.layer.addEventListener('focusout', (e) => this.onFocusOut(e));
      this.layer.addEventListener('dblclick', (e) => this.onAnnotationDoubleClick(e));
      if (this.route === 'shell') this.doc.addEventListener('dblclick', (e) => this.onDocumentDoubleClick(e));
    }

    // --- document bookkeeping ---

    find(id) {
      return this.annotations.find((a) => a.id === id) || null;
    }

    newId(type) {
      let id;
      do {
        this.idCounter += 1;
        const random = Math.floor(Math.random() * 0x100000000).toString(16).padStart(8, '0');
        id = `${type}-${random}-${this.idCounter}`;
      } while (this.find(id));
      return id;
    }

    nextZIndex() {
      let z = 0;
      for (const a of this.annotations) z = Math.max(z, a.zIndex);
      return Math.min(MAX_Z_INDEX, z + 1);
    }

    hasRoomForAnnotation() {
      if (this.annotations.length < MAX_ANNOTATIONS) return true;
      this.log('annotation limit of 1000 reached');
      return false;
    }

    snapshot() {
      return copyAnnotations(this.annotations);
    }

    // A change of the document: one undo step (or part of one, for the same key), a new serial,
    // and the news for the native side.
    commit(before, key) {
      this.history.record(before, key);
      this.documentDidChange();
    }

    documentDidChange() {
      this.serial += 1;
      this.requestRender();
      if (this.route !== 'shell' || this.generationID === null) return;
      const generationID = this.generationID;
      this.post('documentChanged', { generationID, serial: this.serial });
      const state = this.currentState();
      if (state) this.post('documentStateSnapshot', { generationID, serial: this.serial, state });
      this.post('outputChanged', { generationID, documentSerial: this.serial });
    }

    userTouched(id) {
      this.autoRedactIds.delete(id);
    }

    // --- the document as exported ---

    offsetWithin(element, ancestor) {
      let x = 0;
      let y = 0;
      let node = element;
      while (node && node !== ancestor) {
        x += node.offsetLeft;
        y += node.offsetTop;
        node = node.offsetParent;
      }
      return { x, y };
    }

    currentState() {
      if (!this.imageSize || this.captureState !== 'ready') return null;
      const size = this.imageSize;
      let canvasRect = { x: 0, y: 0, width: size.width, height: size.height };
      let imageRect = { x: 0, y: 0, width: size.width, height: size.height };
      if (this.target && this.target.offsetWidth > 0 && this.target.offsetHeight > 0) {
        canvasRect = { x: 0, y: 0, width: this.target.offsetWidth, height: this.target.offsetHeight };
      }
      if (this.img && this.img.offsetWidth > 0 && this.img.offsetHeight > 0) {
        const at = this.offsetWithin(this.img, this.target);
        imageRect = { x: round2(at.x), y: round2(at.y), width: this.img.offsetWidth, height: this.img.offsetHeight };
      }
      const transient = this.editing && this.editing.isNew && !this.editing.changed ? this.editing.id : null;
      return encodeState({
        version: 1,
        documentSerial: this.serial,
        canvasRect,
        imageRect,
        imageSize: { width: size.width, height: size.height },
        annotations: this.annotations.filter((a) => a.id !== transient),
      });
    }

    // --- rendering and paint confirmations ---

    requestRender() {
      if (this.frameQueued) return;
      this.frameQueued = true;
      this.nextFrame(() => this.frame());
    }

    // Calls back before the next frame is drawn. A hidden page draws no frames, so there a
    // timer stands in.
    nextFrame(callback) {
      let done = false;
      const once = () => {
        if (done) return;
        done = true;
        callback();
      };
      this.win.requestAnimationFrame(once);
      if (this.doc.visibilityState === 'hidden') this.win.setTimeout(once, 50);
    }

    frame() {
      this.frameQueued = false;
      this.render();
      const generationID = this.generationID;
      const serial = this.serial;
      const ready = this.captureState === 'ready' && !this.stylePending;
      const revisions = ready ? this.pendingRevisions.splice(0) : [];
      const captureRevision = ready ? this.captureRevision : null;
      if (ready) this.captureRevision = null;
      // The DOM changed in this frame; the next frame callback runs once it was painted.
      this.nextFrame(() => {
        if (generationID !== this.generationID) return;
        this.paintedSerial = serial;
        if (captureRevision !== null) {
          this.paintedRevision = captureRevision;
          this.post('captureReady', { generationID, outputRevision: captureRevision, documentSerial: serial });
        }
        for (const revision of revisions) {
          this.paintedRevision = revision;
          this.post('renderReady', { generationID, outputRevision: revision, documentSerial: serial });
        }
        // Changes made while this frame was on its way get a frame of their own. Revisions that
        // wait for the image or the style's pictures are picked up when those arrive.
        const waiting = this.captureState !== 'ready' || this.stylePending;
        if (this.paintedSerial !== this.serial || (this.pendingRevisions.length && !waiting)) this.requestRender();
      });
    }

    requestRevision(revision) {
      this.pendingRevisions.push(revision);
      this.requestRender();
    }

    layout() {
      if (!this.imageSize || !this.img) return;
      const img = this.img;
      const width = img.offsetWidth;
      const height = img.offsetHeight;
      this.layer.style.left = img.offsetLeft + 'px';
      this.layer.style.top = img.offsetTop + 'px';
      this.layer.style.width = width + 'px';
      this.layer.style.height = height + 'px';
      this.viewScale = width > 0 ? width / this.imageSize.width : 1;
      this.stage.style.width = this.imageSize.width + 'px';
      this.stage.style.height = this.imageSize.height + 'px';
      this.stage.style.transform = `scale(${this.viewScale})`;
    }

    colorFor(annotation) {
      return isHexColor(annotation.color) ? annotation.color : this.defaults.colors[annotation.type] || '#ff0000';
    }

    pointScale() {
      return this.img && this.img.naturalWidth > 0 && this.imageSize ? this.img.naturalWidth / this.imageSize.width : 1;
    }

    render() {
      this.layout();
      if (!this.imageSize) return;
      const ordered = this.annotations
        .map((a, index) => ({ a, index }))
        .sort((p, q) => p.a.zIndex - q.a.zIndex || p.index - q.index)
        .map((p) => p.a);
      const seen = new Set();
      const wanted = [];
      for (const a of ordered) {
        let el = this.elements.get(a.id);
        if (!el || el.dataset.annType !== a.type) {
          if (el) el.remove();
          el = this.createElement(a.type);
          el.dataset.annId = a.id;
          el.dataset.annType = a.type;
          this.elements.set(a.id, el);
        }
        this.updateElement(el, a);
        seen.add(a.id);
        wanted.push(el);
      }
      for (const [id, el] of this.elements) {
        if (!seen.has(id)) {
          el.remove();
          this.elements.delete(id);
        }
      }
      const children = this.annotationHost.children;
      const inOrder = children.length === wanted.length && wanted.every((el, i) => children[i] === el);
      if (!inOrder) {
        for (const el of wanted) this.annotationHost.append(el);
      }
      this.renderChrome();
    }

    createElement(type) {
      switch (type) {
        case 'text':
          return Text.createElement(this.doc);
        case 'arrow':
          return Arrow.createElement(this.doc);
        case 'shape':
          return Shape.createElement(this.doc);
        default:
          return Redact.createElement(this.doc);
      }
    }

    updateElement(el, a) {
      const color = this.colorFor(a);
      switch (a.type) {
        case 'text':
          Text.updateElement(el, a, color);
          break;
        case 'arrow':
          Arrow.updateElement(el, a, color, this.imageSize);
          break;
        case 'shape':
          Shape.updateElement(el, a, color, this.imageSize);
          break;
        default:
          if (!this.pixelSource && this.img && this.img.naturalWidth > 0) {
            this.pixelSource = new Redact.PixelSource(this.img);
          }
          Redact.updateElement(el, a, color, this.pixelSource, this.pointScale());
          break;
      }
      el.classList.toggle('pv-selected', a.id === this.selectedId);
    }

    boundsOf(a) {
      switch (a.type) {
        case 'text': {
          const el = this.elements.get(a.id);
          return { x: a.x, y: a.y, width: el ? el.offsetWidth : 0, height: el ? el.offsetHeight : 0 };
        }
        case 'arrow':
          return Arrow.bounds(a);
        default:
          return { x: a.x, y: a.y, width: a.width, height: a.height };
      }
    }

    handlesOf(a) {
      if (a.type === 'arrow') {
        return [
          { name: 'start', x: a.startX, y: a.startY },
          { name: 'end', x: a.endX, y: a.endY },
        ];
      }
      if (a.type === 'shape' && a.shapeType === 'line') {
        const ends = Shape.lineEnds(a);
        return [
          { name: 'start', x: ends.x1, y: ends.y1 },
          { name: 'end', x: ends.x2, y: ends.y2 },
        ];
      }
      if (a.type === 'text') return [];
      const { x, y, width: w, height: h } = a;
      return [
        { name: 'nw', x, y },
        { name: 'n', x: x + w / 2, y },
        { name: 'ne', x: x + w, y },
        { name: 'e', x: x + w, y: y + h / 2 },
        { name: 'se', x: x + w, y: y + h },
        { name: 's', x: x + w / 2, y: y + h },
        { name: 'sw', x, y: y + h },
        { name: 'w', x, y: y + h / 2 },
      ];
    }

    renderChrome() {
      this.chrome.replaceChildren();
      const a = this.selectedId ? this.find(this.selectedId) : null;
      if (a) {
        const b = this.boundsOf(a);
        const outline = this.doc.createElement('div');
        outline.className = 'pv-selection-outline';
        const pad = 3 / this.viewScale;
        outline.style.left = b.x - pad + 'px';
        outline.style.top = b.y - pad + 'px';
        outline.style.width = b.width + 2 * pad + 'px';
        outline.style.height = b.height + 2 * pad + 'px';
        outline.style.borderWidth = 1.5 / this.viewScale + 'px';
        this.chrome.append(outline);
        const size = HANDLE_SIZE / this.viewScale;
        for (const h of this.handlesOf(a)) {
          const handle = this.doc.createElement('div');
          handle.className = `pv-handle pv-handle-${h.name}`;
          handle.dataset.handle = h.name;
          handle.style.left = h.x - size / 2 + 'px';
          handle.style.top = h.y - size / 2 + 'px';
          handle.style.width = size + 'px';
          handle.style.height = size + 'px';
          handle.style.borderWidth = 1.5 / this.viewScale + 'px';
          this.chrome.append(handle);
        }
      }
      const word = this.mode === 'redact' && this.hoverWord >= 0 ? this.textRects[this.hoverWord] : null;
      this.wordHighlight.hidden = !word;
      if (word) {
        this.wordHighlight.style.left = word.x + 'px';
        this.wordHighlight.style.top = word.y + 'px';
        this.wordHighlight.style.width = word.width + 'px';
        this.wordHighlight.style.height = word.height + 'px';
      }
    }

    // --- selection and modes ---

    selectionPayload(a) {
      const payload = { id: a.id, type: a.type };
      if (typeof a.color === 'string') payload.color = a.color;
      if (a.type === 'text' && typeof a.fontSize === 'number') payload.fontSize = a.fontSize;
      if (a.type === 'redact') payload.redactMode = Redact.normalizeMode(a.redactMode);
      if (a.type === 'arrow') {
        payload.arrowStyle = Arrow.normalizeStyle(a.arrowStyle);
        payload.arrowWeight = Arrow.normalizeWeight(a.arrowWeight);
      }
      return payload;
    }

    select(id) {
      const a = this.find(id);
      if (!a) return;
      const changed = this.selectedId !== id;
      this.selectedId = id;
      if (changed) this.post('ANNOTATION_SELECTED', this.selectionPayload(a));
      this.requestRender();
    }

    deselect(announce = true) {
      if (this.selectedId === null) return;
      this.selectedId = null;
      if (announce) this.post('ANNOTATION_DESELECTED');
      this.requestRender();
    }

    setMode(mode) {
      if (this.editing) this.finishEditing();
      this.cancelDrag();
      this.mode = mode;
      // The editor forgets its selection when a tool starts, so the page does the same.
      if (mode !== 'free') this.deselect(false);
      const body = this.doc.body;
      body.classList.toggle('redact-mode', mode === 'redact');
      body.classList.toggle('pv-tool-active', mode !== 'free');
      for (const m of Object.values(MODES_BY_TOOL)) body.classList.toggle(`pv-mode-${m}`, m === mode);
      this.hoverWord = -1;
      this.post('CHANGE_MODE', mode);
      this.requestRender();
    }

    activate(mode) {
      if (this.mode === mode) {
        this.cycleDefault(mode);
        return;
      }
      this.setMode(mode);
    }

    // A tool key pressed again while its tool is active changes the tool's default.
    cycleDefault(mode, alternate = false) {
      const d = this.defaults;
      switch (mode) {
        case 'add-text':
          d.textSize = Text.nextSize(d.textSize);
          this.post('TEXT_ANNOTATION_DEFAULT_SIZE_CHANGED', { fontSize: d.textSize });
          break;
        case 'add-arrow':
          if (alternate) {
            d.arrowWeight = Arrow.nextWeight(d.arrowWeight);
            this.post('ARROW_DEFAULT_WEIGHT_CHANGED', { arrowWeight: d.arrowWeight });
          } else {
            d.arrowStyle = Arrow.nextStyle(d.arrowStyle);
            this.post('ARROW_DEFAULT_STYLE_CHANGED', { arrowStyle: d.arrowStyle });
          }
          break;
        case 'redact':
          d.redactMode = Redact.nextMode(d.redactMode);
          this.post('REDACT_DEFAULT_MODE_CHANGED', { redactMode: d.redactMode });
          break;
        case 'add-shape':
          d.shapeType = Shape.nextType(d.shapeType);
          break;
        default:
          break;
      }
    }

    // Escape: ends what is going on, innermost first. True when something was ended.
    cancelOperation() {
      if (this.editing) {
        this.finishEditing();
        return true;
      }
      if (this.drag) {
        this.cancelDrag();
        return true;
      }
      if (this.mode !== 'free') {
        this.setMode('free');
        return true;
      }
      if (this.selectedId !== null) {
        this.deselect();
        return true;
      }
      return false;
    }

    // --- text editing ---

    startEditing(id, isNew, before) {
      const el = this.elements.get(id);
      if (!el) return;
      this.editSessions += 1;
      this.editing = { id, isNew, changed: false, before: before || this.snapshot(), key: `text-${this.editSessions}` };
      this.history.breakCoalescing();
      Text.beginEditing(el);
      this.requestRender();
    }

    onInput(e) {
      if (!this.editing) return;
      const el = this.elements.get(this.editing.id);
      const a = this.find(this.editing.id);
      if (!el || !a || !el.contains(e.target)) return;
      const text = Text.editedText(el);
      if (text === a.text) return;
      a.text = text;
      this.editing.changed = true;
      this.commit(this.editing.before, this.editing.key);
    }

    onFocusOut(e) {
      if (!this.editing) return;
      const el = this.elements.get(this.editing.id);
      if (el && e.target === el) this.finishEditing();
    }

    finishEditing() {
      const editing = this.editing;
      if (!editing) return;
      this.editing = null;
      const el = this.elements.get(editing.id);
      if (el) Text.endEditing(el);
      const a = this.find(editing.id);
      if (a && a.text.trim() === '') {
        this.annotations = this.annotations.filter((x) => x !== a);
        if (this.selectedId === a.id) this.deselect();
        if (editing.changed || !editing.isNew) this.commit(editing.before, editing.key);
      }
      this.history.breakCoalescing();
      this.requestRender();
    }

    onAnnotationDoubleClick(e) {
      const el = e.target.closest && e.target.closest('[data-ann-id]');
      if (!el || el.dataset.annType !== 'text') return;
      const id = el.dataset.annId;
      if (this.editing && this.editing.id === id) return;
      if (this.editing) this.finishEditing();
      this.select(id);
      this.startEditing(id, false);
    }

    // --- pointer ---

    pointFromEvent(e) {
      const r = this.stage.getBoundingClientRect();
      const w = this.imageSize.width;
      const h = this.imageSize.height;
      return {
        x: r.width > 0 ? ((e.clientX - r.left) * w) / r.width : 0,
        y: r.height > 0 ? ((e.clientY - r.top) * h) / r.height : 0,
      };
    }

    onDocumentPointerDown(e) {
      if (e.button !== 0 || this.layer.contains(e.target)) return;
      // A press outside the image ends the editing and the selection.
      this.win._PREVENT_DRAG_SCRIPT = false;
      if (this.editing) this.finishEditing();
      if (this.selectedId !== null && this.mode === 'free') this.deselect();
    }

    onMouseDown(e) {
      // The press already started something on the page: no text selection, no focus change.
      if (this.pressHandled) {
        this.pressHandled = false;
        e.preventDefault();
      }
    }

    onPointerDown(e) {
      if (e.button !== 0 || !this.imageSize || this.captureState !== 'ready') return;
      const target = e.target;
      const handle = target.closest('.pv-handle');
      const annotationElement = target.closest('[data-ann-id]');
      const p = this.pointFromEvent(e);
      this.win._PREVENT_DRAG_SCRIPT = Boolean(handle || annotationElement || this.mode !== 'free');
      if (this.editing) {
        if (annotationElement && annotationElement.dataset.annId === this.editing.id) return;
        this.finishEditing();
        if (this.mode === 'add-text' && !annotationElement && !handle) {
          // A click beside the text being edited ends the editing and adds nothing.
          this.pressHandled = true;
          return;
        }
      }
      this.pressHandled = true;
      if (handle && this.selectedId) {
        this.beginDrag('resize', p, { handle: handle.dataset.handle, id: this.selectedId });
        return;
      }
      if (annotationElement) {
        const id = annotationElement.dataset.annId;
        this.select(id);
        this.beginDrag('move', p, { id });
        return;
      }
      switch (this.mode) {
        case 'add-text':
          this.createText(p);
          return;
        case 'add-arrow':
          this.beginCreate('arrow', p);
          return;
        case 'add-shape':
          this.beginCreate('shape', p);
          return;
        case 'redact':
          this.beginCreate('redact', p);
          return;
        default:
          this.pressHandled = false;
          this.deselect();
      }
    }

    beginDrag(kind, p, extra) {
      const a = this.find(extra.id);
      if (!a) return;
      this.drag = { kind, start: p, before: this.snapshot(), original: { ...a }, moved: false, ...extra };
    }

    beginCreate(type, p) {
      if (!this.hasRoomForAnnotation()) return;
      const x = round2(p.x);
      const y = round2(p.y);
      const a = { id: this.newId(type), type, color: this.defaults.colors[type], zIndex: this.nextZIndex() };
      if (type === 'arrow') {
        Object.assign(a, { startX: x, startY: y, endX: x, endY: y });
        a.arrowStyle = this.defaults.arrowStyle;
        a.arrowWeight = this.defaults.arrowWeight;
      } else if (type === 'shape') {
        a.shapeType = this.defaults.shapeType;
        if (a.shapeType === 'line') Shape.setLineEnds(a, x, y, x, y);
        else Object.assign(a, { x, y, width: 0, height: 0 });
      } else {
        Object.assign(a, { x, y, width: 0, height: 0 });
        a.redactMode = this.defaults.redactMode;
      }
      const word = type === 'redact' ? Redact.rectIndexAt(this.textRects, p.x, p.y) : -1;
      const before = this.snapshot();
      this.annotations.push(a);
      this.drag = { kind: 'create', start: { x, y }, before, id: a.id, moved: false, word };
      this.requestRender();
    }

    createText(p) {
      if (!this.hasRoomForAnnotation()) return;
      const before = this.snapshot();
      const size = this.defaults.textSize;
      const a = {
        id: this.newId('text'),
        type: 'text',
        color: this.defaults.colors.text,
        zIndex: this.nextZIndex(),
        x: round2(p.x),
        y: round2(p.y - (size * 1.2) / 2),
        text: '',
        fontSize: size,
      };
      this.annotations.push(a);
      this.render();
      this.select(a.id);
      this.startEditing(a.id, true, before);
    }

    onPointerMove(e) {
      if (!this.imageSize || this.captureState !== 'ready') return;
      const p = this.pointFromEvent(e);
      if (!this.drag) {
        if (this.mode === 'redact') {
          const index = Redact.rectIndexAt(this.textRects, p.x, p.y);
          if (index !== this.hoverWord) {
            this.hoverWord = index;
            this.requestRender();
          }
        }
        return;
      }
      const drag = this.drag;
      const a = this.find(drag.id);
      if (!a) return;
      const dx = p.x - drag.start.x;
      const dy = p.y - drag.start.y;
      if (Math.abs(dx) >= 1 || Math.abs(dy) >= 1) drag.moved = true;
      if (drag.kind === 'create') this.updateCreate(a, drag, p);
      else if (drag.kind === 'move') this.moveBy(a, drag.original, dx, dy);
      else this.resize(a, drag.original, drag.handle, p);
      this.requestRender();
    }

    updateCreate(a, drag, p) {
      const x = round2(clampCoordinate(p.x));
      const y = round2(clampCoordinate(p.y));
      if (a.type === 'arrow') {
        a.endX = x;
        a.endY = y;
      } else if (a.type === 'shape' && a.shapeType === 'line') {
        Shape.setLineEnds(a, drag.start.x, drag.start.y, x, y);
      } else {
        a.x = Math.min(drag.start.x, x);
        a.y = Math.min(drag.start.y, y);
        a.width = round2(Math.abs(x - drag.start.x));
        a.height = round2(Math.abs(y - drag.start.y));
      }
    }

    moveBy(a, original, dx, dy) {
      for (const key of ['x', 'startX', 'endX']) {
        if (typeof original[key] === 'number') a[key] = round2(clampCoordinate(original[key] + dx));
      }
      for (const key of ['y', 'startY', 'endY']) {
        if (typeof original[key] === 'number') a[key] = round2(clampCoordinate(original[key] + dy));
      }
    }

    resize(a, original, handle, p) {
      const x = round2(clampCoordinate(p.x));
      const y = round2(clampCoordinate(p.y));
      if (handle === 'start' || handle === 'end') {
        if (a.type === 'arrow') {
          if (handle === 'start') Object.assign(a, { startX: x, startY: y });
          else Object.assign(a, { endX: x, endY: y });
        } else {
          const ends = Shape.lineEnds(original);
          if (handle === 'start') Shape.setLineEnds(a, x, y, ends.x2, ends.y2);
          else Shape.setLineEnds(a, ends.x1, ends.y1, x, y);
        }
        return;
      }
      let left = original.x;
      let top = original.y;
      let right = original.x + original.width;
      let bottom = original.y + original.height;
      if (handle.includes('w')) left = x;
      if (handle.includes('e')) right = x;
      if (handle.includes('n')) top = y;
      if (handle.includes('s')) bottom = y;
      a.x = round2(Math.min(left, right));
      a.y = round2(Math.min(top, bottom));
      a.width = round2(Math.abs(right - left));
      a.height = round2(Math.abs(bottom - top));
    }

    onPointerUp() {
      const drag = this.drag;
      if (!drag) return;
      this.drag = null;
      const a = this.find(drag.id);
      if (!a) return;
      if (drag.kind === 'create') {
        this.finishCreate(a, drag);
        return;
      }
      if (!drag.moved || JSON.stringify(a) === JSON.stringify(drag.original)) {
        this.requestRender();
        return;
      }
      this.userTouched(a.id);
      this.commit(drag.before);
    }

    finishCreate(a, drag) {
      let keep;
      if (a.type === 'arrow') {
        keep = Math.hypot(a.endX - a.startX, a.endY - a.startY) >= MIN_ARROW_LENGTH;
      } else if (a.type === 'shape' && a.shapeType === 'line') {
        keep = Math.hypot(a.width, a.height) >= MIN_ARROW_LENGTH;
      } else {
        keep = a.width >= MIN_DRAG && a.height >= MIN_DRAG;
        if (!keep && a.type === 'redact' && drag.word >= 0) {
          // A click on a recognised word covers that word.
          const box = Redact.padRect(this.textRects[drag.word], this.imageSize);
          Object.assign(a, { x: round2(box.x), y: round2(box.y), width: round2(box.width), height: round2(box.height) });
          keep = a.width > 0 && a.height > 0;
        }
      }
      if (!keep) {
        this.annotations = this.annotations.filter((x) => x !== a);
        this.requestRender();
        return;
      }
      this.commit(drag.before);
      this.select(a.id);
    }

    cancelDrag() {
      const drag = this.drag;
      if (!drag) return;
      this.drag = null;
      this.annotations = drag.before;
      this.requestRender();
    }

    onDocumentDoubleClick(e) {
      // Same rules as the generated document: a double-click on the background copies; one on
      // the image copies unless it selected text, hit an annotation or a tool is in use.
      if (e.target.id === 'target') {
        this.post('dblclick');
        return;
      }
      if (this.win.getSelection().type === 'Range') return;
      if (e.target.classList && e.target.classList.contains('draggable')) return;
      if (this.doc.body.classList.contains('redact-mode')) return;
      if (this.mode !== 'free' || this.editing) return;
      this.post('dblclick');
    }

    // --- keyboard ---

    onKeyDown(e) {
      if (this.editing) {
        if (e.key === 'Escape') {
          e.preventDefault();
          this.finishEditing();
        }
        return;
      }
      const target = e.target;
      if (target && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName))) return;
      if (this.captureState !== 'ready') return;
      const command = e.ctrlKey || e.metaKey;
      if (command && !e.altKey && (e.key === 'z' || e.key === 'Z')) {
        e.preventDefault();
        if (e.shiftKey) this.redo();
        else this.undo();
        return;
      }
      if (command && !e.altKey && !e.shiftKey && (e.key === 'y' || e.key === 'Y')) {
        e.preventDefault();
        this.redo();
        return;
      }
      if (command || e.altKey) return;
      const digit = /^Digit([1-4])$/.exec(e.code || '');
      const toolKey = digit ? digit[1] : TOOL_KEYS[e.key] ? e.key : null;
      if (toolKey) {
        e.preventDefault();
        const mode = TOOL_KEYS[toolKey];
        if (e.shiftKey && mode === 'add-arrow' && this.mode === mode) this.cycleDefault(mode, true);
        else this.activate(mode);
        return;
      }
      switch (e.key) {
        case 'Escape':
          if (this.cancelOperation()) e.preventDefault();
          return;
        case 'Delete':
        case 'Backspace':
          if (this.deleteSelection()) e.preventDefault();
          return;
        case 'ArrowLeft':
        case 'ArrowRight':
        case 'ArrowUp':
        case 'ArrowDown': {
          const step = e.shiftKey ? 10 : 1;
          const dx = e.key === 'ArrowLeft' ? -step : e.key === 'ArrowRight' ? step : 0;
          const dy = e.key === 'ArrowUp' ? -step : e.key === 'ArrowDown' ? step : 0;
          if (this.nudgeSelection(dx, dy)) e.preventDefault();
          return;
        }
        default:
      }
    }

    deleteSelection() {
      const a = this.selectedId ? this.find(this.selectedId) : null;
      if (!a) return false;
      const before = this.snapshot();
      this.annotations = this.annotations.filter((x) => x !== a);
      this.autoRedactIds.delete(a.id);
      this.deselect();
      this.commit(before);
      return true;
    }

    nudgeSelection(dx, dy) {
      const a = this.selectedId ? this.find(this.selectedId) : null;
      if (!a) return false;
      const before = this.snapshot();
      this.moveBy(a, { ...a }, dx, dy);
      this.userTouched(a.id);
      this.commit(before, `nudge-${a.id}`);
      return true;
    }

    applyHistory(list) {
      if (!list) return false;
      this.annotations = list;
      if (this.selectedId !== null) this.deselect();
      this.documentDidChange();
      return true;
    }

    undo() {
      if (this.editing) this.finishEditing();
      return this.applyHistory(this.history.undo(this.annotations));
    }

    redo() {
      if (this.editing) this.finishEditing();
      return this.applyHistory(this.history.redo(this.annotations));
    }

    // --- commands from the editor ---

    updateAnnotation(id, type, change) {
      const a = this.find(id);
      if (!a || (type && a.type !== type)) return;
      const before = this.snapshot();
      if (!change(a)) return;
      this.userTouched(id);
      this.commit(before);
    }

    setDefaultColor(type, color) {
      if (ANNOTATION_TYPES.includes(type) && isHexColor(color)) this.defaults.colors[type] = color;
    }

    updateColor(id, color) {
      if (!isHexColor(color)) return;
      this.updateAnnotation(id, null, (a) => {
        if (a.color === color) return false;
        a.color = color;
        return true;
      });
    }

    updateColorsByType(type, color) {
      if (!ANNOTATION_TYPES.includes(type) || !isHexColor(color)) return;
      const before = this.snapshot();
      let changed = false;
      for (const a of this.annotations) {
        if (a.type === type && a.color !== color) {
          a.color = color;
          changed = true;
        }
      }
      if (changed) this.commit(before);
    }

    setDefaultTextSize(size) {
      const n = Text.clampSize(size);
      if (n !== null) this.defaults.textSize = n;
    }

    updateTextSize(id, size) {
      const n = Text.clampSize(size);
      if (n === null) return;
      this.updateAnnotation(id, 'text', (a) => {
        if (a.fontSize === n) return false;
        a.fontSize = n;
        return true;
      });
    }

    setDefaultValue(key, allowed, value) {
      if (allowed.includes(value)) this.defaults[key] = value;
    }

    updateValue(id, type, key, allowed, value) {
      if (!allowed.includes(value)) return;
      this.updateAnnotation(id, type, (a) => {
        if (a[key] === value) return false;
        a[key] = value;
        return true;
      });
    }

    // --- captures, style and recognised text ---

    applyDefaults(payload) {
      const colors = payload.annotationDefaults;
      if (isObject(colors)) {
        for (const type of ANNOTATION_TYPES) this.setDefaultColor(type, colors[type]);
      }
      if (isObject(payload.textDefaults)) this.setDefaultTextSize(payload.textDefaults.size);
      if (isObject(payload.redactDefaults)) this.setDefaultValue('redactMode', Redact.MODES, payload.redactDefaults.mode);
      if (isObject(payload.arrowDefaults)) {
        this.setDefaultValue('arrowStyle', Arrow.STYLES, payload.arrowDefaults.style);
        this.setDefaultValue('arrowWeight', Arrow.WEIGHTS, payload.arrowDefaults.weight);
      }
    }

    applyStyle(style, watermark) {
      if (typeof style === 'string' && this.styleElement) {
        this.styleElement.textContent = style;
        this.preloadStyleImages(style);
      }
      if (typeof watermark === 'string' && this.watermark) this.watermark.textContent = watermark;
    }

    // Pictures the style refers to (backgrounds) are decoded before a revision is confirmed, so
    // a confirmed revision shows its background. A picture that cannot be loaded holds nothing
    // up, and none holds anything up for longer than a few seconds.
    preloadStyleImages(style) {
      const urls = [];
      for (const match of style.matchAll(/url\(\s*(["']?)([^"')]+)\1\s*\)/g)) {
        if (!match[2].startsWith('#')) urls.push(match[2]);
      }
      const token = ++this.styleToken;
      if (urls.length === 0) {
        this.stylePending = false;
        return;
      }
      this.stylePending = true;
      const loads = urls.map(
        (url) =>
          new Promise((resolve) => {
            const image = new this.win.Image();
            image.onload = () => image.decode().then(resolve, resolve);
            image.onerror = resolve;
            image.src = url;
          })
      );
      const limit = new Promise((resolve) => this.win.setTimeout(resolve, 3000));
      Promise.race([Promise.all(loads), limit]).then(() => {
        if (token !== this.styleToken) return;
        this.stylePending = false;
        this.requestRender();
      });
    }

    // Recognised words for the redaction tool and boxes to cover. Covers added for an earlier
    // list and left alone by the user are replaced; returns whether the document changed.
    applyRecognisedText(redactRects, textRects) {
      const height = this.imageSize.height;
      if (textRects !== undefined) this.textRects = Redact.toTopLeftRects(textRects, height, MAX_TEXT_RECTS);
      if (redactRects === undefined) return false;
      const boxes = Redact.toTopLeftRects(redactRects, height, MAX_ANNOTATIONS).map((r) => ({
        x: round2(r.x),
        y: round2(r.y),
        width: round2(r.width),
        height: round2(r.height),
      }));
      const sameBox = (a, r) =>
        Math.abs(a.x - r.x) <= 0.5 && Math.abs(a.y - r.y) <= 0.5 &&
        Math.abs(a.width - r.width) <= 0.5 && Math.abs(a.height - r.height) <= 0.5;
      const automatic = this.annotations.filter((a) => this.autoRedactIds.has(a.id));
      if (automatic.length === boxes.length && automatic.every((a, i) => sameBox(a, boxes[i]))) return false;
      const kept = this.annotations.filter((a) => !this.autoRedactIds.has(a.id));
      this.autoRedactIds.clear();
      const added = [];
      let z = 0;
      for (const a of kept) z = Math.max(z, a.zIndex);
      for (const box of boxes) {
        if (kept.length + added.length >= MAX_ANNOTATIONS) break;
        if (kept.some((a) => a.type === 'redact' && sameBox(a, box))) continue;
        z = Math.min(MAX_Z_INDEX, z + 1);
        const a = {
          id: this.newId('redact'),
          type: 'redact',
          color: this.defaults.colors.redact,
          zIndex: z,
          ...box,
          redactMode: this.defaults.redactMode,
        };
        added.push(a);
        this.autoRedactIds.add(a.id);
      }
      if (automatic.length === 0 && added.length === 0) return false;
      this.annotations = kept.concat(added);
      if (this.selectedId !== null && !this.find(this.selectedId)) this.deselect();
      return true;
    }

    resetForCapture() {
      if (this.editing) {
        const el = this.elements.get(this.editing.id);
        if (el) Text.endEditing(el);
        this.editing = null;
      }
      this.drag = null;
      this.annotations = [];
      this.serial = 0;
      this.history.clear();
      this.autoRedactIds.clear();
      this.textRects = [];
      this.hoverWord = -1;
      this.pendingRevisions = [];
      this.captureRevision = null;
      this.paintedRevision = 0;
      this.paintedSerial = 0;
      if (this.pixelSource) this.pixelSource.dispose();
      this.pixelSource = null;
      for (const el of this.elements.values()) el.remove();
      this.elements.clear();
      if (this.selectedId !== null) this.deselect();
      if (this.mode !== 'free') this.setMode('free');
    }

    showPlaceholder(show) {
      let placeholder = this.doc.querySelector('.pv-placeholder');
      if (show && !placeholder && this.imageBox) {
        placeholder = this.doc.createElement('div');
        placeholder.className = 'pv-placeholder';
        placeholder.setAttribute('role', 'alert');
        placeholder.textContent = 'The screenshot could not be loaded.';
        this.imageBox.insertBefore(placeholder, this.imageBox.firstChild);
      }
      if (placeholder) placeholder.hidden = !show;
      if (this.img) this.img.hidden = show;
      this.layer.hidden = show;
    }

    // Loads the image into a new element and puts it in place once it is decoded, so the old
    // capture never shows with the new style. Resolves to the element, or null on failure.
    decodeImage(url) {
      const started = performance.now();
      const attempt = (cors) =>
        new Promise((resolve) => {
          const img = new this.win.Image();
          img.draggable = false;
          img.alt = '';
          // Read access to the pixels (for pixelation) needs a CORS load; the capture scheme
          // allows it.
          if (cors) img.crossOrigin = 'anonymous';
          img.onload = () => {
            this.log(`capture image fetched in ${Math.round(performance.now() - started)} ms`);
            if (img.naturalWidth > 0 && img.naturalHeight > 0) {
              img.decode().then(() => resolve(img), () => resolve(img));
            } else resolve(null);
          };
          img.onerror = () => resolve(null);
          img.src = url;
        });
      return attempt(true).then((img) => {
        if (img) return img;
        this.log('capture image could not be loaded for reading; trying without pixel access');
        return attempt(false);
      });
    }

    loadCapture(payload) {
      if (!isObject(payload) || typeof payload.generationID !== 'string') {
        this.log('loadCapture without a generation; ignored');
        return;
      }
      const token = ++this.loadToken;
      this.resetForCapture();
      this.generationID = payload.generationID;
      this.captureState = 'loading';
      const generationID = payload.generationID;
      const fail = (why) => {
        if (token !== this.loadToken) return;
        this.log(`capture ${generationID} failed: ${why}`);
        this.captureState = 'failed';
        this.pendingRevisions = [];
        this.captureRevision = null;
        this.showPlaceholder(true);
        this.post('captureFailed', { generationID });
      };
      const revision = Number(payload.outputRevision);
      this.captureRevision = Number.isFinite(revision) && revision >= 0 ? revision : 0;
      const { width, height } = payload;
      if (!(typeof width === 'number' && width > 0 && Number.isFinite(width)) ||
          !(typeof height === 'number' && height > 0 && Number.isFinite(height))) {
        fail('image size missing');
        return;
      }
      const url = payload.imageURL;
      if (typeof url !== 'string' || !url.startsWith('pictova-capture:')) {
        // The page shows nothing but what the capture scheme serves.
        fail('image URL is not a capture URL');
        return;
      }
      this.imageSize = { width, height };
      this.applyDefaults(payload);
      this.applyStyle(payload.style, payload.watermark);
      const started = performance.now();
      this.decodeImage(url).then(
        (img) => {
          if (token !== this.loadToken) return;
          if (!img) {
            fail('image could not be fetched or decoded');
            return;
          }
          this.showPlaceholder(false);
          if (this.img && this.img !== img) this.img.replaceWith(img);
          else if (!this.img && this.imageBox) this.imageBox.insertBefore(img, this.imageBox.firstChild);
          this.img = img;
          this.log(`capture image loaded and decoded in ${Math.round(performance.now() - started)} ms`);
          this.post('webImageDecoded', { generationID });
          if (this.applyRecognisedText(payload.redactRects, payload.textRects)) this.serial += 1;
          this.captureState = 'ready';
          this.requestRender();
        },
        (e) => fail(String(e))
      );
    }

    isCurrent(payload, name) {
      if (!isObject(payload) || typeof payload.generationID !== 'string') {
        this.log(`${name} without a generation; ignored`);
        return false;
      }
      return payload.generationID === this.generationID && this.captureState !== 'failed';
    }

    revisionOf(payload) {
      const revision = Number(payload.outputRevision);
      return Number.isFinite(revision) && revision >= 0 ? revision : null;
    }

    updateStyle(payload) {
      if (!this.isCurrent(payload, 'updateStyle')) return;
      this.applyStyle(payload.style, payload.watermark);
      const revision = this.revisionOf(payload);
      if (revision !== null) this.requestRevision(revision);
      else this.requestRender();
    }

    updateOCR(payload) {
      if (!this.isCurrent(payload, 'updateOCR')) return;
      if (this.captureState === 'ready') {
        const before = this.snapshot();
        if (this.applyRecognisedText(payload.redactRects, payload.textRects)) this.commit(before);
      } else if (this.imageSize) {
        if (this.applyRecognisedText(payload.redactRects, payload.textRects)) this.serial += 1;
      }
      const revision = this.revisionOf(payload);
      if (revision !== null) this.requestRevision(revision);
    }

    waitForRender(payload) {
      if (!this.isCurrent(payload, 'waitForRender')) return;
      const revision = this.revisionOf(payload);
      if (revision !== null) this.requestRevision(revision);
    }

    restoreDocumentState(payload) {
      if (!isObject(payload) || typeof payload.generationID !== 'string') {
        this.log('restoreDocumentState without a generation; ignored');
        return;
      }
      const generationID = payload.generationID;
      const revision = this.revisionOf(payload);
      const fail = (why) => {
        this.log(`document restoration failed: ${why}`);
        this.post('restorationFailed', { generationID, outputRevision: revision === null ? 0 : revision });
      };
      if (generationID !== this.generationID) return fail('the document belongs to another capture');
      if (this.captureState === 'failed' || !this.imageSize) return fail('no capture is shown');
      const parsed = parseState(payload.state);
      if (parsed.error) return fail(parsed.error);
      const state = parsed.state;
      const size = state.imageSize;
      if (Math.abs(size.width - this.imageSize.width) > 0.5 || Math.abs(size.height - this.imageSize.height) > 0.5) {
        return fail('the document was made for an image of another size');
      }
      if (this.editing) {
        const el = this.elements.get(this.editing.id);
        if (el) Text.endEditing(el);
        this.editing = null;
      }
      this.drag = null;
      if (this.selectedId !== null) this.deselect();
      this.annotations = state.annotations.map((a) => ({ ...a }));
      this.serial = state.documentSerial;
      this.history.clear();
      this.autoRedactIds.clear();
      if (revision !== null) this.requestRevision(revision);
      else this.requestRender();
    }

    exportDocumentState() {
      return { generationID: this.generationID, serial: this.serial, state: this.currentState() };
    }

    currentDocumentVersion() {
      return { generationID: this.generationID, outputRevision: this.paintedRevision, documentSerial: this.paintedSerial };
    }

    // --- the generated document ---

    startLegacy() {
      const win = this.win;
      const size = win.PICTOVA_IMAGE_SIZE;
      this.applyDefaults({
        annotationDefaults: win.PICTOVA_ANNOTATION_DEFAULTS,
        textDefaults: win.PICTOVA_TEXT_ANNOTATION_DEFAULTS,
        redactDefaults: win.PICTOVA_REDACT_DEFAULTS,
        arrowDefaults: win.PICTOVA_ARROW_DEFAULTS,
      });
      const ready = () => {
        const width = isObject(size) && size.width > 0 ? size.width : this.img.naturalWidth;
        const height = isObject(size) && size.height > 0 ? size.height : this.img.naturalHeight;
        if (!(width > 0 && height > 0)) {
          this.log('generated document without an image');
          return;
        }
        this.imageSize = { width, height };
        // The document's rectangles are already in top-left coordinates; flip them back into
        // the recogniser's convention that applyRecognisedText expects.
        const words = [];
        const covers = [];
        for (const rect of this.doc.querySelectorAll('#rects rect.ocr-text-rect')) {
          const r = {
            x: Number(rect.getAttribute('x')),
            width: Number(rect.getAttribute('width')),
            height: Number(rect.getAttribute('height')),
          };
          r.y = height - Number(rect.getAttribute('y')) - r.height;
          (rect.classList.contains('redacted') ? covers : words).push(r);
        }
        this.applyRecognisedText(covers, words);
        this.captureState = 'ready';
        this.requestRender();
      };
      if (!this.img) {
        this.log('generated document without an image');
        return;
      }
      if (this.img.complete && this.img.naturalWidth > 0) ready();
      else this.img.addEventListener('load', ready, { once: true });
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Start-up: the global commands of both page kinds, and the page object of the shell.

  function guard(name, fn) {
    return function () {
      try {
        return fn.apply(null, arguments);
      } catch (e) {
        editor.log(`${name} failed: ${e && e.message}`);
        return undefined;
      }
    };
  }

  const route = document.documentElement.dataset.pictovaPage === 'shell' ? 'shell' : 'legacy';
  const editor = new Editor(window, route);
  Pictova.editor = editor;

  window.ACTIVATE_COMMAND = guard('ACTIVATE_COMMAND', (options) => {
    if (!isObject(options) || editor.captureState !== 'ready') return;
    if (options.addTextActivated) editor.setMode('add-text');
    else if (options.addArrowActivated) editor.setMode('add-arrow');
    else if (options.redactActivated) editor.setMode('redact');
    else if (options.addShapeActivated) editor.setMode('add-shape');
  });
  window.HANDLE_CANCEL_OPERATION = guard('HANDLE_CANCEL_OPERATION', () => editor.cancelOperation() === true);
  window.SET_ANNOTATION_DEFAULT_COLOR = guard('SET_ANNOTATION_DEFAULT_COLOR', (type, color) => editor.setDefaultColor(type, color));
  window.UPDATE_ANNOTATION_COLOR = guard('UPDATE_ANNOTATION_COLOR', (id, color) => editor.updateColor(id, color));
  window.UPDATE_ANNOTATION_COLORS_BY_TYPE = guard('UPDATE_ANNOTATION_COLORS_BY_TYPE', (type, color) => editor.updateColorsByType(type, color));
  window.SET_TEXT_ANNOTATION_DEFAULT_SIZE = guard('SET_TEXT_ANNOTATION_DEFAULT_SIZE', (size) => editor.setDefaultTextSize(size));
  window.UPDATE_TEXT_ANNOTATION_SIZE = guard('UPDATE_TEXT_ANNOTATION_SIZE', (id, size) => editor.updateTextSize(id, size));
  window.SET_REDACT_DEFAULT_MODE = guard('SET_REDACT_DEFAULT_MODE', (mode) => editor.setDefaultValue('redactMode', Redact.MODES, mode));
  window.UPDATE_REDACT_ANNOTATION_MODE = guard('UPDATE_REDACT_ANNOTATION_MODE', (id, mode) => editor.updateValue(id, 'redact', 'redactMode', Redact.MODES, mode));
  window.SET_ARROW_DEFAULT_STYLE = guard('SET_ARROW_DEFAULT_STYLE', (style) => editor.setDefaultValue('arrowStyle', Arrow.STYLES, style));
  window.UPDATE_ARROW_ANNOTATION_STYLE = guard('UPDATE_ARROW_ANNOTATION_STYLE', (id, style) => editor.updateValue(id, 'arrow', 'arrowStyle', Arrow.STYLES, style));
  window.SET_ARROW_DEFAULT_WEIGHT = guard('SET_ARROW_DEFAULT_WEIGHT', (weight) => editor.setDefaultValue('arrowWeight', Arrow.WEIGHTS, weight));
  window.UPDATE_ARROW_ANNOTATION_WEIGHT = guard('UPDATE_ARROW_ANNOTATION_WEIGHT', (id, weight) => editor.updateValue(id, 'arrow', 'arrowWeight', Arrow.WEIGHTS, weight));

  if (route === 'legacy') {
    editor.startLegacy();
    return;
  }

  window.PictovaEditor = Object.freeze({
    loadCapture: guard('loadCapture', (payload) => editor.loadCapture(payload)),
    updateStyle: guard('updateStyle', (payload) => editor.updateStyle(payload)),
    updateOCR: guard('updateOCR', (payload) => editor.updateOCR(payload)),
    waitForRender: guard('waitForRender', (payload) => editor.waitForRender(payload)),
    restoreDocumentState: guard('restoreDocumentState', (payload) => editor.restoreDocumentState(payload)),
    exportDocumentState: () => editor.exportDocumentState(),
    currentDocumentVersion: () => editor.currentDocumentVersion(),
  });

  let shellGenerationID = window.location.hash.replace(/^#/, '');
  try {
    shellGenerationID = decodeURIComponent(shellGenerationID);
  } catch (e) {
    // Keep the fragment as it was written.
  }
  editor.post('editorReady', { shellGenerationID });
})(typeof globalThis !== 'undefined' ? globalThis : window);
