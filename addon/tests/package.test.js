'use strict';
// The package's loader and typings: the three functions as the module has them, with their
// parameter counts, and typings a TypeScript program compiles against.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { production } = require('./load.js');

const addon = require('..');

test('the loader hands on the three functions with their parameter counts', () => {
  assert.deepEqual(Object.keys(addon).sort(), ['daemonStart', 'observeExit', 'setSpacing']);
  assert.deepEqual([addon.setSpacing.length, addon.observeExit.length, addon.daemonStart.length], [3, 2, 1]);
  assert.equal(production().daemonStart.length, 0);
});

test('calls through the loader behave as calls of the module', () => {
  assert.equal(addon.daemonStart(process.pid), production().daemonStart(process.pid));
  for (const args of [[], [0], [process.pid, 1], ['1']]) {
    assert.throws(() => production().daemonStart(...args), TypeError);
    assert.throws(() => addon.daemonStart(...args), TypeError);
  }
  const unsubscribe = addon.observeExit(process.pid, () => {});
  assert.equal(typeof unsubscribe, 'function');
  unsubscribe();
  assert.equal(addon.setSpacing(Buffer.alloc(8), 10, 2), undefined);
});

test('a TypeScript program type-checks against the typings, and a wrong call does not', () => {
  const tsc = require.resolve('typescript/bin/tsc', { paths: [path.resolve(__dirname, '../../clients/node')] });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mirl-addon-types-'));
  try {
    const check = (body) => {
      const file = path.join(dir, 'use.ts');
      fs.writeFileSync(file, `import * as addon from ${JSON.stringify(path.resolve(__dirname, '..'))};\n${body}\n`);
      try {
        execFileSync(process.execPath, [tsc, '--noEmit', '--strict', '--types', 'node', '--typeRoots',
          path.resolve(__dirname, '../../clients/node/node_modules/@types'), file], { stdio: 'pipe' });
        return '';
      } catch (error) {
        return String(error.stdout);
      }
    };
    assert.equal(check([
      'const stop: () => void = addon.observeExit(1, () => {});',
      'const start: number | null = addon.daemonStart(1);',
      'addon.setSpacing(Buffer.alloc(8), 10, 2);',
      'stop(); void start;',
    ].join('\n')), '');
    assert.match(check('addon.setSpacing(1, 2);'), /error TS2554|error TS2345/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
