'use strict';
// Loads the built modules: the production one from MIRL_ADDON_PATH (set by the test script),
// and its test twin, which adds a way into the window registry, from the same folder.
const path = require('node:path');

const productionPath =
  process.env.MIRL_ADDON_PATH ||
  path.resolve(__dirname, '..', '..', 'build', 'addon', 'desktop-addon.node');
const testPath = path.join(path.dirname(productionPath), 'desktop-addon-test.node');

module.exports = {
  productionPath,
  testPath,
  production: () => require(productionPath),
  withHooks: () => require(testPath),
};
