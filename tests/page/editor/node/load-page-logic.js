// Runs the editor page's scripts in a fresh context without a DOM, as the page would load them,
// and returns the Pictova namespace they build.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const resources = process.env.PICTOVA_EDITOR_RESOURCES ||
  path.join(__dirname, '..', '..', '..', '..', 'resources', 'editor');

function loadPageLogic() {
  const context = vm.createContext({});
  for (const name of ['text.js', 'arrow.js', 'redact.js', 'shape.js', 'draw.js']) {
    const file = path.join(resources, name);
    vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
  }
  return context.Pictova;
}

// Objects made inside the page's context have that context's prototypes; this copies them into
// plain objects of this one so that deep comparisons look at values only.
function plain(value) {
  return value === null || value === undefined ? value : JSON.parse(JSON.stringify(value));
}

module.exports = { loadPageLogic, plain };
