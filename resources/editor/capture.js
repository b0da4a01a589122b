// Captures in the page shell: loading one, its style and watermark, the recognised text and the
// covers made from it, restoring a saved document, and the two synchronous answers (the
// document as exported, and the version shown).
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});
  const { Text, Redact, Document } = Pictova;
  const { MAX_ANNOTATIONS, MAX_Z_INDEX, MAX_TEXT_RECTS, isObject, parseState, round2 } = Document;

  Pictova.Editor.include({
    // --- style and recognised text ---

    applyStyle(style, watermark) {
      if (typeof style === 'string' && this.styleElement) {
        this.styleElement.textContent = style;
        this.frameShadow.styleChanged();
        this.pump.loadStyle(style);
      }
      if (typeof watermark === 'string' && this.watermark) this.watermark.textContent = watermark;
    },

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
    },

    // --- loading a capture ---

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
      this.pump.reset();
      if (this.pixelSource) this.pixelSource.dispose();
      this.pixelSource = null;
      for (const el of this.elements.values()) el.remove();
      this.elements.clear();
      if (this.selectedId !== null) this.deselect();
      if (this.mode !== 'free') this.setMode('free');
    },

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
    },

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
    },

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
        this.pump.dropPending();
        this.showPlaceholder(true);
        this.post('captureFailed', { generationID });
      };
      const revision = Number(payload.outputRevision);
      this.pump.expectCapture(Number.isFinite(revision) && revision >= 0 ? revision : 0);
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
    },

    // --- calls for the capture shown ---

    isCurrent(payload, name) {
      if (!isObject(payload) || typeof payload.generationID !== 'string') {
        this.log(`${name} without a generation; ignored`);
        return false;
      }
      return payload.generationID === this.generationID && this.captureState !== 'failed';
    },

    revisionOf(payload) {
      const revision = Number(payload.outputRevision);
      return Number.isFinite(revision) && revision >= 0 ? revision : null;
    },

    updateStyle(payload) {
      if (!this.isCurrent(payload, 'updateStyle')) return;
      this.applyStyle(payload.style, payload.watermark);
      const revision = this.revisionOf(payload);
      if (revision !== null) this.requestRevision(revision);
      else this.requestRender();
    },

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
    },

    waitForRender(payload) {
      if (!this.isCurrent(payload, 'waitForRender')) return;
      const revision = this.revisionOf(payload);
      if (revision !== null) this.requestRevision(revision);
    },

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
      this.reportDocumentState();
      if (revision !== null) this.requestRevision(revision);
      else this.requestRender();
    },

    exportDocumentState() {
      return { generationID: this.generationID, serial: this.serial, state: this.currentState() };
    },

    currentDocumentVersion() {
      return { generationID: this.generationID, ...this.pump.version() };
    },
  });
})(typeof globalThis !== 'undefined' ? globalThis : window);
