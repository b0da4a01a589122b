// The annotation document: its format (decoding with type checks, the validity rules, encoding
// with the keys in their fixed order), the limits it keeps, and undo and redo over it. Pure
// logic, without a page: the other modules and the tests under node build on it.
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
    MAX_Z_INDEX,
    MAX_TEXT_RECTS,
    isObject,
    isHexColor,
    decodeState,
    encodeState,
    encodeAnnotation,
    stateProblem,
    parseState,
    copyAnnotations,
    History,
    round2,
    clampCoordinate,
  };
})(typeof globalThis !== 'undefined' ? globalThis : window);
