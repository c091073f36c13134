#!/usr/bin/env node
// Writes the tool list of docs/mcp.md (between its two markers) from the tools the server
// offers, which come from schema/. `--check` compares instead of writing and fails when the
// committed list is stale.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {buildTools} = require('../lib/tools.js');

const doc = path.resolve(__dirname, '../../../docs/mcp.md');
const begin = '<!-- tools: generated from schema/ by clients/mcp/scripts/generate-doc.js -->';
const end = '<!-- end of tools -->';

const cell = (text) => String(text).replace(/\|/g, '\\|').replace(/\n/g, ' ');
const mark = (value) => (value ? 'yes' : '');

function toolTable() {
  const rows = buildTools().map(({method, definition}) => {
    const {readOnlyHint, destructiveHint, idempotentHint} = definition.annotations;
    const description = definition.description.replace(/ When the helper asks first.*$| Errors: .*$/, '');
    return `| \`${definition.name}\` | [${method}](methods.md#${method.replace(/\./g, '')}) | ${mark(readOnlyHint)} | ` +
      `${mark(destructiveHint)} | ${mark(idempotentHint)} | ${cell(description)} |`;
  });
  return [
    begin,
    '',
    '| Tool | Method | Read-only | Destructive | Idempotent | What it does |',
    '|---|---|---|---|---|---|',
    ...rows,
    '',
    end,
  ].join('\n');
}

const current = fs.readFileSync(doc, 'utf8');
const from = current.indexOf(begin);
const to = current.indexOf(end);
if (from < 0 || to < from) {
  console.error(`docs/mcp.md lacks the markers ${begin} and ${end}`);
  process.exit(1);
}
const wanted = current.slice(0, from) + toolTable() + current.slice(to + end.length);
if (process.argv.includes('--check')) {
  if (wanted !== current) {
    console.error('the tool list in docs/mcp.md is stale: run node clients/mcp/scripts/generate-doc.js');
    process.exit(1);
  }
} else {
  fs.writeFileSync(doc, wanted);
}
