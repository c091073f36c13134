#!/usr/bin/env node
// Writes docs/methods.md from schema/: one section per method (params, reply, errors, an
// example), then the shared shapes. `--check` compares instead of writing and fails when the
// committed file is stale.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const top = path.resolve(__dirname, '..');
const schemaFolder = path.join(top, 'schema');
const output = path.join(top, 'docs', 'methods.md');
const read = (file) => JSON.parse(fs.readFileSync(path.join(schemaFolder, file), 'utf8'));

const index = read('index.json');
const protocol = read('protocol.json');
const common = read('common.json');
const methods = index['x-methods'].map((entry) => read(entry.schema));

const anchor = (text) => text.toLowerCase().replace(/[^a-z0-9 -]/g, '').replace(/ /g, '-');
const cell = (text) => String(text ?? '').replace(/\|/g, '\\|').replace(/\n/g, ' ');

// The definition a reference names, the document its own references are read in, and the
// shared shape's name when it is one (for a link to its description).
function resolve(ref, own) {
  const match = /^(?:\.\.\/common\.json)?#\/\$defs\/([^/]+)(.*)$/.exec(ref);
  if (!match) throw new Error(`cannot follow ${ref}`);
  const base = ref.startsWith('../common.json') ? common : own;
  let def = base.$defs[match[1]];
  for (const step of match[2].split('/').filter(Boolean)) def = def[step];
  return {def, own: base, link: base === common && !match[2] ? match[1] : undefined};
}

// A short text of a schema's type: string, integer, array of eventSummary, "this" | "future".
function typeText(schema, own) {
  if (schema.$ref) {
    const {def, link, own: base} = resolve(schema.$ref, own);
    if (link && (def.type === 'object' || def.properties || def.$ref || def.oneOf)) return `[${link}](#${anchor(link)})`;
    return typeText(def, base);
  }
  if (schema.const !== undefined) return JSON.stringify(schema.const);
  if (schema.enum) return schema.enum.map((v) => JSON.stringify(v)).join(' | ');
  if (schema.anyOf || schema.oneOf) return (schema.anyOf || schema.oneOf).map((s) => typeText(s, own)).join(' or ');
  if (Array.isArray(schema.type)) return schema.type.join(' or ');
  if (schema.type === 'array') return `array of ${schema.items ? typeText(schema.items, own) : 'values'}`;
  if (schema.type === 'string' && schema.format === 'date-time') return 'instant';
  if (schema.type === 'string' && schema.pattern === '^\\d{4}-\\d{2}-\\d{2}$') return 'day';
  if (schema.type === 'string' && schema.pattern && /\\d\{4\}-/.test(schema.pattern)) return 'date text';
  return schema.type ?? 'any';
}

function limits(schema) {
  const parts = [];
  if (schema.default !== undefined) parts.push(`default ${JSON.stringify(schema.default)}`);
  if (schema.minimum !== undefined && schema.maximum !== undefined) parts.push(`${schema.minimum} … ${schema.maximum}`);
  else if (schema.minimum !== undefined) parts.push(`at least ${schema.minimum}`);
  else if (schema.maximum !== undefined) parts.push(`at most ${schema.maximum}`);
  if (schema.maxItems !== undefined) parts.push(`at most ${schema.maxItems} entries`);
  return parts.join(', ');
}

// The properties an object schema has, following a reference it builds on.
function propertiesOf(schema, own) {
  let properties = {};
  let required = [];
  if (schema.$ref) {
    const {def, own: base} = resolve(schema.$ref, own);
    ({properties, required} = propertiesOf(def, base));
  }
  return {
    properties: {...properties, ...(schema.properties ?? {})},
    required: [...new Set([...required, ...(schema.required ?? [])])],
  };
}

function fieldTable(schema, own, {params}) {
  const {properties, required} = propertiesOf(schema, own);
  // Fields that came from the shape this one builds on have their references in its document.
  const ownOf = (name) => (schema.properties && name in schema.properties) || !schema.$ref ? own : resolve(schema.$ref, own).own;
  const names = Object.keys(properties);
  if (names.length === 0) return params ? 'None.\n' : '';
  const lines = [params ? '| Param | Type | Required | Limits | Meaning |' : '| Key | Type | Present | Meaning |',
    params ? '|---|---|---|---|---|' : '|---|---|---|---|'];
  for (const name of names) {
    const base = ownOf(name);
    let field = properties[name];
    const description = field.description ?? (field.$ref ? resolve(field.$ref, base).def.description : '');
    if (field.$ref && !field.type) field = {...resolve(field.$ref, base).def, ...field, $ref: field.$ref};
    const type = cell(typeText(field, base));
    if (params) lines.push(`| \`${name}\` | ${type} | ${required.includes(name) ? 'yes' : ''} | ${cell(limits(field))} | ${cell(description)} |`);
    else lines.push(`| \`${name}\` | ${type} | ${required.includes(name) ? 'always' : 'when set'} | ${cell(description)} |`);
  }
  return `${lines.join('\n')}\n`;
}

function resultText(schema, own) {
  if (schema.anyOf || schema.oneOf) {
    return (schema.anyOf || schema.oneOf).map((part, i) => {
      const described = part.$ref ? resolve(part.$ref, own).def.description : part.description;
      const table = part.$ref && resolve(part.$ref, own).link ? `${typeText(part, own)}\n` : fieldTable(part, own, {params: false});
      return `${i + 1}. ${described ?? ''}\n\n${table}`;
    }).join('\n');
  }
  if (schema.$ref && !schema.properties && resolve(schema.$ref, own).link) {
    return `${typeText(schema, own)}: ${resolve(schema.$ref, own).def.description ?? ''}\n`;
  }
  return fieldTable(schema, own, {params: false});
}

function methodSection(document) {
  const name = document.title;
  const {params, result, confirmation} = document.$defs;
  const example = document['x-example'];
  const out = [`## ${name}`, '', document.description, '', '**Params**', '', fieldTable(params, document, {params: true})];
  if (params.anyOf) out.push(`Give ${params.anyOf.map((p) => p.required.map((k) => `\`${k}\``).join(' and ')).join(' or ')}.\n`);
  out.push('**Reply**', '', resultText(result, document));
  if (document['x-errors'].length) {
    out.push('**Errors**', '');
    for (const error of document['x-errors']) out.push(`- \`${error.code}\`: ${error.when}`);
    out.push('');
  }
  if (confirmation) out.push('**Confirmation details** (of `needs_confirmation`)', '', fieldTable(confirmation, document, {params: false}));
  out.push('**Example**', '', '```json', JSON.stringify({id: 1, method: name, params: example.params}),
    JSON.stringify({id: 1, ...example.reply}), '```', '');
  return out.join('\n');
}

function sharedSection() {
  const out = ['## Shared shapes', ''];
  for (const [name, def] of Object.entries(common.$defs)) {
    if (!(def.type === 'object' || def.$ref || def.oneOf) || name.endsWith('Properties') || /Fields$|Changes$/.test(name)) continue;
    out.push(`### ${name}`, '', def.description ?? '', '');
    if (def.oneOf) {
      for (const part of def.oneOf) out.push(fieldTable(part, common, {params: false}));
    } else {
      out.push(fieldTable(def, common, {params: false}));
    }
  }
  return out.join('\n');
}

function document() {
  const errors = protocol.$defs.errorCode['x-meanings'];
  return [
    '# Methods',
    '',
    '<!-- Generated from schema/ by scripts/generate-methods-doc.js: edit the schema, then run it. -->',
    '',
    `Every method of \`mirl-mac-helper\`, in the order it registers them. A request is one line`,
    '`{"id": <integer>, "method": "<name>", "params": {...}}`; its reply is',
    '`{"id":…,"ok":true,"result":…}` or `{"id":…,"ok":false,"error":{"code":…,"message":…[,"details":…]}}`',
    '(see [the line protocol](protocol.md)). Params are forgiving: a value of the wrong type, or a',
    'key the method does not read, counts as absent (`MIRL_STRICT_PARAMS=1` reports both on standard',
    'error). A "date text" in params takes any form of [the line protocol](protocol.md)\'s dates; an',
    '"instant" in a reply is in the computer\'s current zone, to the second',
    '(`2024-05-01T09:30:00+08:00`), and a "day" is `2024-05-01`.',
    'The machine-readable form is `schema/` (JSON Schema 2020-12).',
    '',
    '| Method | Does |',
    '|---|---|',
    ...methods.map((m) => `| [\`${m.title}\`](#${anchor(m.title)}) | ${cell(m.description)} |`),
    '',
    '## Error codes',
    '',
    '| Code | Meaning |',
    '|---|---|',
    ...Object.entries(errors).map(([code, meaning]) => `| \`${code}\` | ${cell(meaning)} |`),
    '',
    ...methods.map(methodSection),
    sharedSection(),
  ].join('\n').replace(/\n{3,}/g, '\n\n').replace(/\n*$/, '\n');
}

const text = document();
if (process.argv.includes('--check')) {
  const current = fs.existsSync(output) ? fs.readFileSync(output, 'utf8') : '';
  if (current !== text) {
    console.error('docs/methods.md is stale: run node scripts/generate-methods-doc.js');
    process.exit(1);
  }
} else {
  fs.writeFileSync(output, text);
}
