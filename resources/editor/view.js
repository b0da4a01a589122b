// Drawing the document: the annotation layer laid over the image, one element per annotation
// in z order, and the selection outline with its handles (the "chrome", left out of snapshots).
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});
  const { Text, Arrow, Shape, Redact, Document } = Pictova;
  const { isHexColor } = Document;

  // Edge of a selection handle in page pixels, whatever the zoom.
  const HANDLE_SIZE = 10;

  Pictova.Editor.include({
    layout() {
      const shadowMilliseconds = this.frameShadow.update();
      if (shadowMilliseconds !== null) this.log(`frame shadow drawn in ${Math.round(shadowMilliseconds)} ms`);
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
    },

    colorFor(annotation) {
      return isHexColor(annotation.color) ? annotation.color : this.defaults.colors[annotation.type] || '#ff0000';
    },

    pointScale() {
      return this.img && this.img.naturalWidth > 0 && this.imageSize ? this.img.naturalWidth / this.imageSize.width : 1;
    },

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
    },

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
    },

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
          if (!Redact.updateElement(el, a, color, this.pixelSource, this.pointScale())) {
            this.log(`redaction ${a.id} could not be pixelated; it is covered solid`);
          }
          break;
      }
      el.classList.toggle('pv-selected', a.id === this.selectedId);
    },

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
    },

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
    },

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
    },
  });
})(typeof globalThis !== 'undefined' ? globalThis : window);
