// The commands the editor sends, in both kinds of page: the annotation defaults and changes to
// one annotation or to all of a type, and the global upper-case functions that carry them.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});
  const { Text, Arrow, Redact, Document } = Pictova;
  const { ANNOTATION_TYPES, isObject, isHexColor } = Document;

  Pictova.Editor.include({
    updateAnnotation(id, type, change) {
      const a = this.find(id);
      if (!a || (type && a.type !== type)) return;
      const before = this.snapshot();
      if (!change(a)) return;
      this.userTouched(id);
      this.commit(before);
    },

    setDefaultColor(type, color) {
      if (ANNOTATION_TYPES.includes(type) && isHexColor(color)) this.defaults.colors[type] = color;
    },

    updateColor(id, color) {
      if (!isHexColor(color)) return;
      this.updateAnnotation(id, null, (a) => {
        if (a.color === color) return false;
        a.color = color;
        return true;
      });
    },

    updateColorsByType(type, color) {
      if (!ANNOTATION_TYPES.includes(type) || !isHexColor(color)) return;
      const before = this.snapshot();
      let changed = false;
      for (const a of this.annotations) {
        if (a.type === type && a.color !== color) {
          a.color = color;
          changed = true;
        }
      }
      if (changed) this.commit(before);
    },

    setDefaultTextSize(size) {
      const n = Text.clampSize(size);
      if (n !== null) this.defaults.textSize = n;
    },

    updateTextSize(id, size) {
      const n = Text.clampSize(size);
      if (n === null) return;
      this.updateAnnotation(id, 'text', (a) => {
        if (a.fontSize === n) return false;
        a.fontSize = n;
        return true;
      });
    },

    setDefaultValue(key, allowed, value) {
      if (allowed.includes(value)) this.defaults[key] = value;
    },

    updateValue(id, type, key, allowed, value) {
      if (!allowed.includes(value)) return;
      this.updateAnnotation(id, type, (a) => {
        if (a[key] === value) return false;
        a[key] = value;
        return true;
      });
    },

    applyDefaults(payload) {
      const colors = payload.annotationDefaults;
      if (isObject(colors)) {
        for (const type of ANNOTATION_TYPES) this.setDefaultColor(type, colors[type]);
      }
      if (isObject(payload.textDefaults)) this.setDefaultTextSize(payload.textDefaults.size);
      if (isObject(payload.redactDefaults)) this.setDefaultValue('redactMode', Redact.MODES, payload.redactDefaults.mode);
      if (isObject(payload.arrowDefaults)) {
        this.setDefaultValue('arrowStyle', Arrow.STYLES, payload.arrowDefaults.style);
        this.setDefaultValue('arrowWeight', Arrow.WEIGHTS, payload.arrowDefaults.weight);
      }
    },
  });

  // The global functions of the editor's commands. Each is guarded: a command that fails is
  // logged and answers undefined, so an error in the page never reaches the editor's script.
  function installCommands(win, editor) {
    const guard = (name, fn) =>
      function () {
        try {
          return fn.apply(null, arguments);
        } catch (e) {
          editor.log(`${name} failed: ${e && e.message}`);
          return undefined;
        }
      };
    const commands = {
      ACTIVATE_COMMAND: (options) => {
        if (!isObject(options) || editor.captureState !== 'ready') return;
        if (options.addTextActivated) editor.setMode('add-text');
        else if (options.addArrowActivated) editor.setMode('add-arrow');
        else if (options.redactActivated) editor.setMode('redact');
        else if (options.addShapeActivated) editor.setMode('add-shape');
      },
      HANDLE_CANCEL_OPERATION: () => editor.cancelOperation() === true,
      SET_ANNOTATION_DEFAULT_COLOR: (type, color) => editor.setDefaultColor(type, color),
      UPDATE_ANNOTATION_COLOR: (id, color) => editor.updateColor(id, color),
      UPDATE_ANNOTATION_COLORS_BY_TYPE: (type, color) => editor.updateColorsByType(type, color),
      SET_TEXT_ANNOTATION_DEFAULT_SIZE: (size) => editor.setDefaultTextSize(size),
      UPDATE_TEXT_ANNOTATION_SIZE: (id, size) => editor.updateTextSize(id, size),
      SET_REDACT_DEFAULT_MODE: (mode) => editor.setDefaultValue('redactMode', Redact.MODES, mode),
      UPDATE_REDACT_ANNOTATION_MODE: (id, mode) => editor.updateValue(id, 'redact', 'redactMode', Redact.MODES, mode),
      SET_ARROW_DEFAULT_STYLE: (style) => editor.setDefaultValue('arrowStyle', Arrow.STYLES, style),
      UPDATE_ARROW_ANNOTATION_STYLE: (id, style) => editor.updateValue(id, 'arrow', 'arrowStyle', Arrow.STYLES, style),
      SET_ARROW_DEFAULT_WEIGHT: (weight) => editor.setDefaultValue('arrowWeight', Arrow.WEIGHTS, weight),
      UPDATE_ARROW_ANNOTATION_WEIGHT: (id, weight) => editor.updateValue(id, 'arrow', 'arrowWeight', Arrow.WEIGHTS, weight),
    };
    for (const [name, fn] of Object.entries(commands)) win[name] = guard(name, fn);
    return guard;
  }

  Pictova.installCommands = installCommands;
})(typeof globalThis !== 'undefined' ? globalThis : window);
