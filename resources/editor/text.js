// Text annotations: sizes, the element that shows a text and the in-place editing of it.
// Coordinates are image points with the origin at the image's top-left corner; x and y are the
// top-left corner of the text box.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});

  const MIN_SIZE = 8;
  const MAX_SIZE = 256;
  const DEFAULT_SIZE = 32;
  // Sizes that the "1" key steps through while the text tool is active.
  const SIZE_STEPS = [16, 24, 32, 48, 64, 96, 128];
  // Longest text an annotation may hold, in UTF-8 bytes.
  const MAX_TEXT_BYTES = 65536;
  const LINE_HEIGHT = 1.2;

  // An integral size from any number (fractions are cut), limited to 8..256; null when the value
  // is not a finite number.
  function clampSize(value) {
    if (typeof value !== 'number' || !Number.isFinite(value)) return null;
    const n = Math.trunc(value);
    return Math.min(MAX_SIZE, Math.max(MIN_SIZE, n));
  }

  // The next size after the current one in SIZE_STEPS, wrapping around.
  function nextSize(current) {
    for (const step of SIZE_STEPS) {
      if (step > current) return step;
    }
    return SIZE_STEPS[0];
  }

  function utf8Length(text) {
    let bytes = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c < 0x80) bytes += 1;
      else if (c < 0x800) bytes += 2;
      else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
        bytes += 4;
        i++;
      } else bytes += 3;
    }
    return bytes;
  }

  // Cuts text to at most MAX_TEXT_BYTES bytes of UTF-8 without splitting a character.
  function limitText(text) {
    if (utf8Length(text) <= MAX_TEXT_BYTES) return text;
    let bytes = 0;
    let end = 0;
    for (const ch of text) {
      const size = utf8Length(ch);
      if (bytes + size > MAX_TEXT_BYTES) break;
      bytes += size;
      end += ch.length;
    }
    return text.slice(0, end);
  }

  // DOM part, used in the page only.
  function createElement(doc) {
    const el = doc.createElement('div');
    el.className = 'pv-ann pv-text draggable';
    el.spellcheck = false;
    return el;
  }

  function updateElement(el, annotation, color) {
    el.style.left = annotation.x + 'px';
    el.style.top = annotation.y + 'px';
    el.style.fontSize = (annotation.fontSize || DEFAULT_SIZE) + 'px';
    el.style.lineHeight = String(LINE_HEIGHT);
    el.style.color = color;
    // While the user types, the element owns its text; rewriting it would move the caret.
    if (!el.isContentEditable && el.textContent !== annotation.text) {
      el.textContent = annotation.text || '';
    }
  }

  function beginEditing(el) {
    try {
      el.setAttribute('contenteditable', 'plaintext-only');
      if (el.contentEditable !== 'plaintext-only') el.setAttribute('contenteditable', 'true');
    } catch (e) {
      el.setAttribute('contenteditable', 'true');
    }
    el.classList.add('pv-editing');
    el.focus();
    const selection = el.ownerDocument.defaultView.getSelection();
    if (selection) {
      const range = el.ownerDocument.createRange();
      range.selectNodeContents(el);
      range.collapse(false);
      selection.removeAllRanges();
      selection.addRange(range);
    }
  }

  function endEditing(el) {
    el.removeAttribute('contenteditable');
    el.classList.remove('pv-editing');
    if (el.ownerDocument.activeElement === el) el.blur();
  }

  // The text typed into an element being edited, without the trailing line break some engines
  // keep at the end of an editable block.
  function editedText(el) {
    let text = el.innerText;
    if (typeof text !== 'string') text = el.textContent || '';
    if (text.endsWith('\n') && !(el.textContent || '').endsWith('\n')) text = text.slice(0, -1);
    return limitText(text);
  }

  Pictova.Text = {
    MIN_SIZE,
    MAX_SIZE,
    DEFAULT_SIZE,
    SIZE_STEPS,
    MAX_TEXT_BYTES,
    clampSize,
    nextSize,
    utf8Length,
    limitText,
    createElement,
    updateElement,
    beginEditing,
    endEditing,
    editedText,
  };
})(typeof globalThis !== 'undefined' ? globalThis : window);
