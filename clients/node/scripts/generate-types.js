#!/usr/bin/env node
// Writes lib/methods.d.ts: TypeScript types of every method's params, result and confirmation
// details, generated from schema/ with json-schema-to-typescript. `--check` compares instead
// of writing, and fails when the committed file is stale.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {compile} = require('json-schema-to-typescript');
const {loadSchemas} = require('../lib/schema.js');

const output = path.resolve(__dirname, '../lib/methods.d.ts');

const pascal = (text) => text.split(/[^A-Za-z0-9]+/).filter(Boolean)
    .map((word) => word[0].toUpperCase() + word.slice(1)).join('');

// One document for the generator: the shared shapes and every method's parts as $defs of a
// single root, references pointing within it. A shape built as a reference plus properties of
// its own (an event row and what an update adds) is flattened into one object, which the
// generator would otherwise read as the added properties alone. Only objects get names of
// their own; strings and unions are written in place.
function combined(schemas) {
  const commonDefs = schemas.common.$defs;
  const target = (ref, ownDefs) => {
    const match = /^(?:(?:\.\.\/)?common\.json)?#\/\$defs\/(.+)$/.exec(ref);
    if (!match) throw new Error(`cannot follow ${ref}`);
    const pointer = match[1].split('/');
    const local = !ref.includes('common.json') && ownDefs;
    let node = local ? ownDefs : commonDefs;
    for (const step of pointer) node = node[step];
    return {node, ownDefs: local ? ownDefs : undefined, name: pointer.length === 1 && !local ? pointer[0] : undefined};
  };
  const isObjectDef = (def) => def && (def.type === 'object' || def.properties || def.$ref && target(def.$ref).node.type === 'object');
  const rewrite = (node, ownDefs) => {
    if (Array.isArray(node)) return node.map((n) => rewrite(n, ownDefs));
    if (!node || typeof node !== 'object') return node;
    if (node.$ref) {
      const {node: def, ownDefs: defOwn, name} = target(node.$ref, ownDefs);
      if (node.properties || node.required) {
        const base = rewrite(def, defOwn);
        return {
          type: 'object', description: node.description ?? base.description,
          properties: {...base.properties, ...rewrite({properties: node.properties ?? {}}, ownDefs).properties},
          required: [...new Set([...(base.required ?? []), ...(node.required ?? [])])],
          additionalProperties: false,
        };
      }
      if (name && isObjectDef(commonDefs[name]) && !name.endsWith('Properties')) return {$ref: `#/$defs/${name}`};
      const inlined = rewrite(def, defOwn);
      return node.description ? {...inlined, description: node.description} : inlined;
    }
    const out = {};
    for (const [key, value] of Object.entries(node)) {
      // "id or name": alternatives of required keys only, which a type cannot say.
      if (key === 'anyOf' && value.every((part) => Object.keys(part).every((k) => k === 'required' || k === 'type'))) continue;
      if (key === 'properties') {
        out.properties = Object.fromEntries(Object.entries(value).map(([name, sub]) => [name, rewrite(sub, ownDefs)]));
        continue;
      }
      if (key.startsWith('x-') || key === '$id' || key === '$schema' || key === 'title') continue;
      if (key === 'unevaluatedProperties') continue;
      out[key] = rewrite(value, ownDefs);
    }
    if (node.unevaluatedProperties === false && out.additionalProperties === undefined) out.additionalProperties = false;
    return out;
  };
  const defs = {};
  for (const [name, def] of Object.entries(commonDefs)) {
    if (isObjectDef(def) && !name.endsWith('Properties')) defs[name] = {...rewrite(def), title: pascal(name)};
  }
  for (const [method, document] of Object.entries(schemas.methods)) {
    for (const [part, def] of Object.entries(document.$defs)) {
      defs[`${method}.${part}`] = {...rewrite(def, document.$defs), title: pascal(`${method} ${part}`),
        description: def.description ?? `The ${part} of ${method}.`};
    }
  }
  const properties = {};
  for (const name of Object.keys(defs)) properties[name] = {$ref: `#/$defs/${name}`};
  return {title: 'AllTypes', type: 'object', properties, additionalProperties: false, $defs: defs};
}

async function generate() {
  const schemas = loadSchemas();
  const body = await compile(combined(schemas), 'AllTypes', {
    bannerComment: '', declareExternallyReferenced: true, unreachableDefinitions: false,
    additionalProperties: false, strictIndexSignatures: true, format: true, style: {singleQuote: true},
  });
  const methods = Object.keys(schemas.methods);
  const map = (part) => methods.map((m) => `  '${m}': ${pascal(`${m} ${part}`)};`).join('\n');
  const confirmations = methods.filter((m) => schemas.methods[m].$defs.confirmation)
      .map((m) => `  '${m}': ${pascal(`${m} confirmation`)};`).join('\n');
  return [
    '// Generated from schema/ by clients/node/scripts/generate-types.js: do not edit.',
    '/* eslint-disable */',
    body.replace(/export interface AllTypes \{[\s\S]*?\n\}\n/, ''),
    '/** The params of each method. */',
    `export interface MethodParams {\n${map('params')}\n}`,
    '/** The result of each method. */',
    `export interface MethodResults {\n${map('result')}\n}`,
    '/** The details of each method\'s needs_confirmation question. */',
    `export interface MethodConfirmations {\n${confirmations}\n}`,
    'export type MethodName = keyof MethodParams;',
    `export type ErrorCode = ${schemas.protocol.$defs.errorCode.enum.map((c) => `'${c}'`).join(' | ')};`,
    '',
  ].join('\n');
}

generate().then((text) => {
  if (process.argv.includes('--check')) {
    const current = fs.existsSync(output) ? fs.readFileSync(output, 'utf8') : '';
    if (current !== text) {
      console.error(`${path.relative(process.cwd(), output)} is stale: run node clients/node/scripts/generate-types.js`);
      process.exit(1);
    }
  } else {
    fs.writeFileSync(output, text);
  }
}).catch((error) => {
  console.error(error);
  process.exit(1);
});
