// celoview under node: the wasm read from beside this file (node's own
// fetch takes no file paths), and the environment it was started with, as
// the native program sees it (CELO_PRESENT_LOG, the memory settings).
Module['wasmBinary'] = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));
Module['preRun'] = (Module['preRun'] || []).concat(() => {
  if (typeof ENV !== 'undefined') Object.assign(ENV, process.env);
});
