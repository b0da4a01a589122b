// The pictures a style sheet refers to (backgrounds). A revision is confirmed only once they are
// decoded, so that a confirmed revision shows its background; the capture itself never waits
// for them. A picture that cannot be loaded holds nothing up, and none holds anything up for
// longer than StylePictures.waitLimitMs.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});

  // Addresses in url(...) of a style sheet, fragments (references into the page) left out.
  function pictureURLs(style) {
    const urls = [];
    for (const match of style.matchAll(/url\(\s*(["']?)([^"')]+)\1\s*\)/g)) {
      if (!match[2].startsWith('#')) urls.push(match[2]);
    }
    return urls;
  }

  class StylePictures {
    // onSettled runs when the pictures of the latest style are decoded (or given up on).
    constructor(win, onSettled) {
      this.win = win;
      this.onSettled = onSettled;
      this.token = 0;
      this.pending = false;
    }

    // Starts waiting for the pictures of a new style; an older wait no longer counts.
    load(style) {
      const token = ++this.token;
      const urls = pictureURLs(style);
      this.pending = urls.length > 0;
      if (!this.pending) return;
      const loads = urls.map(
        (url) =>
          new Promise((resolve) => {
            const image = new this.win.Image();
            image.onload = () => image.decode().then(resolve, resolve);
            image.onerror = resolve;
            image.src = url;
          })
      );
      const limit = new Promise((resolve) => this.win.setTimeout(resolve, StylePictures.waitLimitMs));
      Promise.race([Promise.all(loads), limit]).then(() => {
        if (token !== this.token) return;
        this.pending = false;
        this.onSettled();
      });
    }
  }

  StylePictures.waitLimitMs = 3000;

  Pictova.StylePictures = StylePictures;
  Pictova.StylePictures.pictureURLs = pictureURLs;
})(typeof globalThis !== 'undefined' ? globalThis : window);
