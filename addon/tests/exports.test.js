'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { productionPath, testPath, production, withHooks } = require('./load.js');

function dynamicSymbols(file) {
  return execFileSync('nm', ['-D', '--defined-only', file], { encoding: 'utf8' })
    .split('\n')
    .filter(Boolean)
    .map((line) => line.trim().split(/\s+/).pop())
    .sort();
}

test('the production module exports the three functions and nothing more', () => {
  const addon = production();
  assert.deepEqual(Object.keys(addon).sort(), ['daemonStart', 'observeExit', 'setSpacing']);
  for (const name of Object.keys(addon)) assert.equal(typeof addon[name], 'function');
});

test('only the test module reaches the window registry', () => {
  assert.equal(production().testing, undefined);
  assert.deepEqual(Object.keys(withHooks().testing).sort(),
    ['addWindow', 'buttons', 'removeWindow', 'setButton']);
});

test('each module shows its host only the registration entry and the API version', () => {
  const expected = ['napi_register_module_v1', 'node_api_module_get_api_version_v1'];
  assert.deepEqual(dynamicSymbols(productionPath), expected);
  assert.deepEqual(dynamicSymbols(testPath), expected);
});
