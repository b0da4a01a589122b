// The tools: selection, the modes of the four annotation tools and their "repeat to change"
// defaults, creating, moving and resizing annotations, editing a text in place, deleting and
// nudging, undo and redo.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});
  const { Text, Arrow, Shape, Redact, Document } = Pictova;
  const { round2, clampCoordinate } = Document;

  const MODES_BY_TOOL = { text: 'add-text', arrow: 'add-arrow', redact: 'redact', shape: 'add-shape' };
  // Smallest box a drag makes, and shortest arrow or line, in image points.
  const MIN_DRAG = 3;
  const MIN_ARROW_LENGTH = 5;

  Pictova.Editor.include({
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
    },

    select(id) {
      const a = this.find(id);
      if (!a) return;
      const changed = this.selectedId !== id;
      this.selectedId = id;
      if (changed) this.post('ANNOTATION_SELECTED', this.selectionPayload(a));
      this.requestRender();
    },

    deselect(announce = true) {
      if (this.selectedId === null) return;
      this.selectedId = null;
      if (announce) this.post('ANNOTATION_DESELECTED');
      this.requestRender();
    },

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
    },

    activate(mode) {
      if (this.mode === mode) {
        this.cycleDefault(mode);
        return;
      }
      this.setMode(mode);
    },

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
    },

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
    },

    // --- text editing ---

    startEditing(id, isNew, before) {
      const el = this.elements.get(id);
      if (!el) return;
      this.editSessions += 1;
      this.editing = { id, isNew, changed: false, before: before || this.snapshot(), key: `text-${this.editSessions}` };
      this.history.breakCoalescing();
      Text.beginEditing(el);
      this.requestRender();
    },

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
    },

    // --- creating, moving and resizing ---

    beginDrag(kind, p, extra) {
      const a = this.find(extra.id);
      if (!a) return;
      this.drag = { kind, start: p, before: this.snapshot(), original: { ...a }, moved: false, ...extra };
    },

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
    },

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
    },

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
    },

    moveBy(a, original, dx, dy) {
      for (const key of ['x', 'startX', 'endX']) {
        if (typeof original[key] === 'number') a[key] = round2(clampCoordinate(original[key] + dx));
      }
      for (const key of ['y', 'startY', 'endY']) {
        if (typeof original[key] === 'number') a[key] = round2(clampCoordinate(original[key] + dy));
      }
    },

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
    },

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
    },

    cancelDrag() {
      const drag = this.drag;
      if (!drag) return;
      this.drag = null;
      this.annotations = drag.before;
      this.requestRender();
    },

    // --- deleting, nudging, undo and redo ---

    deleteSelection() {
      const a = this.selectedId ? this.find(this.selectedId) : null;
      if (!a) return false;
      const before = this.snapshot();
      this.annotations = this.annotations.filter((x) => x !== a);
      this.autoRedactIds.delete(a.id);
      this.deselect();
      this.commit(before);
      return true;
    },

    nudgeSelection(dx, dy) {
      const a = this.selectedId ? this.find(this.selectedId) : null;
      if (!a) return false;
      const before = this.snapshot();
      this.moveBy(a, { ...a }, dx, dy);
      this.userTouched(a.id);
      this.commit(before, `nudge-${a.id}`);
      return true;
    },

    applyHistory(list) {
      if (!list) return false;
      this.annotations = list;
      if (this.selectedId !== null) this.deselect();
      this.documentDidChange();
      return true;
    },

    undo() {
      if (this.editing) this.finishEditing();
      return this.applyHistory(this.history.undo(this.annotations));
    },

    redo() {
      if (this.editing) this.finishEditing();
      return this.applyHistory(this.history.redo(this.annotations));
    },
  });
})(typeof globalThis !== 'undefined' ? globalThis : window);
