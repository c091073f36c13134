// The tool list in docs/mcp.md is what the server offers.
'use strict';
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const path = require('node:path');
const {test} = require('node:test');

test('docs/mcp.md lists the tools as clients/mcp/scripts/generate-doc.js makes them', () => {
  try {
    execFileSync(process.execPath, [path.resolve(__dirname, '../scripts/generate-doc.js'), '--check'], {stdio: 'pipe'});
  } catch (error) {
    assert.fail(String(error.stderr));
  }
});
