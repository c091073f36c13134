// Loads desktop-addon.node and hands on its three functions, under their parameter names (a
// native function reports .length 0). The module is looked for at $MIRL_ADDON_PATH, then beside
// this file (a packed copy), then in the build tree.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

function modulePath() {
  const candidates = [
    process.env.MIRL_ADDON_PATH,
    path.join(__dirname, 'desktop-addon.node'),
    path.resolve(__dirname, '..', 'build', 'addon', 'desktop-addon.node'),
  ].filter(Boolean);
  const found = candidates.find((candidate) => fs.existsSync(candidate));
  if (!found) {
    throw new Error(`desktop-addon.node not found; looked at ${candidates.join(', ')} (build it with cmake, or set MIRL_ADDON_PATH)`);
  }
  return found;
}

const native = require(modulePath());

// Every argument goes on as given, so the module judges them exactly as before.
module.exports = {
  setSpacing(handle, inset, squeeze) { return native.setSpacing(...arguments); },
  observeExit(pid, callback) { return native.observeExit(...arguments); },
  daemonStart(pid) { return native.daemonStart(...arguments); },
};
