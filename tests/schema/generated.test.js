// The files generated from schema/ are up to date: docs/methods.md and the client's types.
'use strict';
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const path = require('node:path');
const {test} = require('node:test');

const top = path.resolve(__dirname, '../..');

for (const [file, script] of [
  ['docs/methods.md', 'scripts/generate-methods-doc.js'],
  ['clients/node/lib/methods.d.ts', 'clients/node/scripts/generate-types.js'],
]) {
  test(`${file} is what ${script} makes of the schema`, () => {
    try {
      execFileSync(process.execPath, [path.join(top, script), '--check'], {stdio: 'pipe'});
    } catch (error) {
      assert.fail(String(error.stderr));
    }
  });
}
