// The generated document: one image embedded in the page, the defaults in window.PICTOVA_*
// globals and the recognised rectangles as SVG elements. The editor starts from those once the
// image is loaded.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});
  const { Document } = Pictova;
  const { isObject } = Document;

  Pictova.Editor.include({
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
    },
  });
})(typeof globalThis !== 'undefined' ? globalThis : window);
