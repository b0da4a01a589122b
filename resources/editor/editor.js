// The editor in the page: its state, the page elements it works in, and the bookkeeping of the
// annotation document (ids, changes and their serial, the state as exported). It talks to the
// editor through a Bridge (bridge.js) and has its frames painted and confirmed by a RenderPump
// (pump.js). The other subjects are added to the class by their own modules through
// Editor.include: view.js (drawing), tools.js (selection, tools, editing), input.js (pointer and
// keys), commands.js (the editor's commands), capture.js (captures, style, recognised text,
// restoration) and legacy.js (the generated document). draw.js starts it all.
//
// Two kinds of page run it. The page shell (viewer.html, <html data-pictova-page="shell">) is
// loaded once and receives captures through window.PictovaEditor. A generated document embeds
// one image and the window.PICTOVA_* globals; there the editor reads everything from the page.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});
  const { Text, Arrow, Shape, Redact, Document, Bridge, RenderPump, FrameShadow } = Pictova;
  const { MAX_ANNOTATIONS, MAX_Z_INDEX, History, copyAnnotations, encodeState, round2 } = Document;

  class Editor {
    constructor(win, route) {
      this.win = win;
      this.doc = win.document;
      this.route = route;
      this.bridge = new Bridge(win);
      this.pump = new RenderPump(win, this);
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
      this.elements = new Map();
      this.pixelSource = null;
      this.viewScale = 1;
      this.pressHandled = false;
      this.findPage();
      this.buildLayer();
      this.listen();
    }

    // Adds the methods of one subject to the class; a name defined twice is a mistake.
    static include(methods) {
      for (const name of Object.keys(methods)) {
        if (name in Editor.prototype) throw new Error(`Editor.${name} is defined twice`);
      }
      Object.assign(Editor.prototype, methods);
    }

    post(name, payload) {
      this.bridge.post(name, payload);
    }

    log(text) {
      this.bridge.log(text);
    }

    // --- page structure ---

    findPage() {
      this.target = this.doc.getElementById('target');
      this.imageBox = this.target ? this.target.querySelector('.image') : null;
      this.img = this.imageBox ? this.imageBox.querySelector('img') : null;
      this.styleElement = this.doc.getElementById('injected-style');
      this.watermark = this.doc.getElementById('watermark');
      this.frameShadow = new FrameShadow(this.doc, this.imageBox);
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

    // --- rendering requests ---

    requestRender() {
      this.pump.requestRender();
    }

    requestRevision(revision) {
      this.pump.requestRevision(revision);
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
      this.reportDocumentState();
      this.post('outputChanged', { generationID, documentSerial: this.serial });
    }

    // Sends the whole document as it is now. The editor keeps the last one as the state that
    // goes with its output image, so the page sends one with the capture's confirmation and
    // again whenever the serial changes (edits, recognised text, restoration).
    reportDocumentState() {
      if (this.route !== 'shell' || this.generationID === null || !this.pump.captureConfirmed) return;
      const state = this.currentState();
      if (state) this.post('documentStateSnapshot', { generationID: this.generationID, serial: this.serial, state });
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
  }

  Pictova.Editor = Editor;
})(typeof globalThis !== 'undefined' ? globalThis : window);
