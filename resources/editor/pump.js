// The paint-confirmation pump. Changes ask for a frame; each frame renders the document, and
// once that frame has been painted the pump tells the editor what it now shows: "captureReady"
// as soon as a newly loaded capture is shown, and "renderReady" for every revision the editor
// asked for once it is painted with its style's pictures. The revision a capture was loaded
// with is such a revision too: when its pictures were not decoded by the time the capture was
// shown, it gets its "renderReady" when they are. The pump also remembers the revision and
// serial last painted, which is what currentDocumentVersion reports; a revision whose pictures
// are still on their way is not painted yet.
//
// The host is the editor; the pump reads its generationID, serial and captureState, and calls
// its render(), post(name, payload) and reportDocumentState().
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});
  const { StylePictures } = Pictova;

  // A hidden page draws no frames; this long after a frame was asked for, a timer stands in.
  const HIDDEN_FRAME_MS = 50;

  class RenderPump {
    constructor(win, host) {
      this.win = win;
      this.host = host;
      this.pictures = new StylePictures(win, () => this.requestRender());
      this.frameQueued = false;
      this.reset();
    }

    // A new capture: nothing painted, nothing owed.
    reset() {
      this.pendingRevisions = [];
      this.captureRevision = null;
      this.captureConfirmed = false;
      this.paintedRevision = null;
      this.paintedSerial = 0;
    }

    // The capture failed: nothing it was asked for will be confirmed.
    dropPending() {
      this.pendingRevisions = [];
      this.captureRevision = null;
    }

    // The revision loadCapture carried, confirmed by "captureReady".
    expectCapture(revision) {
      this.captureRevision = revision;
    }

    requestRevision(revision) {
      this.pendingRevisions.push(revision);
      this.requestRender();
    }

    loadStyle(style) {
      this.pictures.load(style);
    }

    version() {
      return { outputRevision: this.paintedRevision, documentSerial: this.paintedSerial };
    }

    requestRender() {
      if (this.frameQueued) return;
      this.frameQueued = true;
      this.nextFrame(() => this.frame());
    }

    // Calls back before the next frame is drawn.
    nextFrame(callback) {
      let done = false;
      const once = () => {
        if (done) return;
        done = true;
        callback();
      };
      this.win.requestAnimationFrame(once);
      if (this.win.document.visibilityState === 'hidden') this.win.setTimeout(once, HIDDEN_FRAME_MS);
    }

    frame() {
      this.frameQueued = false;
      const host = this.host;
      host.render();
      const generationID = host.generationID;
      const serial = host.serial;
      const shown = host.captureState === 'ready';
      const complete = shown && !this.pictures.pending;
      const captureRevision = shown ? this.captureRevision : null;
      if (shown) this.captureRevision = null;
      // Shown without its pictures: the capture's own revision is confirmed once they are in.
      if (captureRevision !== null && !complete) this.pendingRevisions.unshift(captureRevision);
      const revisions = complete ? this.pendingRevisions.splice(0) : [];
      // The DOM changed in this frame; the next frame callback runs once it was painted.
      this.nextFrame(() => {
        if (generationID !== host.generationID) return;
        this.paintedSerial = serial;
        if (captureRevision !== null) {
          if (complete) this.paintedRevision = captureRevision;
          // The state goes with the confirmation, just ahead of it: the editor completes the
          // load on "captureReady" and can then take its output image at once.
          this.captureConfirmed = true;
          host.reportDocumentState();
          host.post('captureReady', { generationID, outputRevision: captureRevision, documentSerial: serial });
        }
        for (const revision of revisions) {
          this.paintedRevision = revision;
          host.post('renderReady', { generationID, outputRevision: revision, documentSerial: serial });
        }
        // Changes made while this frame was on its way get a frame of their own. Revisions that
        // wait for the image or the style's pictures are picked up when those arrive.
        const waiting = host.captureState !== 'ready' || this.pictures.pending;
        if (this.paintedSerial !== host.serial || (this.pendingRevisions.length && !waiting)) this.requestRender();
      });
    }
  }

  Pictova.RenderPump = RenderPump;
})(typeof globalThis !== 'undefined' ? globalThis : window);
