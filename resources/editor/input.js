// Pointer and keyboard input: presses, drags and releases on the image, typing into a text
// being edited, double-clicks, and the keys (tools 1 to 4, Escape, Delete, arrows, undo, redo).
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});
  const { Text, Redact } = Pictova;

  const TOOL_KEYS = { 1: 'add-text', 2: 'add-arrow', 3: 'redact', 4: 'add-shape' };

  Pictova.Editor.include({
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
    },

    // --- text editing ---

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
    },

    onFocusOut(e) {
      if (!this.editing) return;
      const el = this.elements.get(this.editing.id);
      if (el && e.target === el) this.finishEditing();
    },

    onAnnotationDoubleClick(e) {
      const el = e.target.closest && e.target.closest('[data-ann-id]');
      if (!el || el.dataset.annType !== 'text') return;
      const id = el.dataset.annId;
      if (this.editing && this.editing.id === id) return;
      if (this.editing) this.finishEditing();
      this.select(id);
      this.startEditing(id, false);
    },

    // --- pointer ---

    pointFromEvent(e) {
      const r = this.stage.getBoundingClientRect();
      const w = this.imageSize.width;
      const h = this.imageSize.height;
      return {
        x: r.width > 0 ? ((e.clientX - r.left) * w) / r.width : 0,
        y: r.height > 0 ? ((e.clientY - r.top) * h) / r.height : 0,
      };
    },

    onDocumentPointerDown(e) {
      if (e.button !== 0 || this.layer.contains(e.target)) return;
      // A press outside the image ends the editing and the selection.
      this.win._PREVENT_DRAG_SCRIPT = false;
      if (this.editing) this.finishEditing();
      if (this.selectedId !== null && this.mode === 'free') this.deselect();
    },

    onMouseDown(e) {
      // The press already started something on the page: no text selection, no focus change.
      if (this.pressHandled) {
        this.pressHandled = false;
        e.preventDefault();
      }
    },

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
    },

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
    },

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
    },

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
    },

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
    },
  });
})(typeof globalThis !== 'undefined' ? globalThis : window);
