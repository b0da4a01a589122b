// Runs the editor page's scripts in a fresh context without a DOM, in the order the page loads
// them, and returns the Pictova namespace they build.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const resources = process.env.PICTOVA_EDITOR_RESOURCES ||
  path.join(__dirname, '..', '..', '..', '..', 'resources', 'editor');

// The scripts the page shell loads, in its order.
function pageScripts() {
  const html = fs.readFileSync(path.join(resources, 'viewer.html'), 'utf8');
  return Array.from(html.matchAll(/<script src="([^"]+)"><\/script>/g), (m) => m[1]);
}

function loadPageLogic() {
  const context = vm.createContext({});
  for (const name of pageScripts()) {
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
