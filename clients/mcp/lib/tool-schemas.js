// Self-contained JSON Schemas for MCP tools, made from the protocol's documents in schema/: every
// reference is written out in place (an MCP client compiles each tool's schema on its own and
// cannot follow "../common.json"), and the documentation-only keywords are left out.
'use strict';
const {loadSchemas} = require('../../node/lib/schema.js');

// Keywords that only annotate a value: beside a reference they are merged into what it names.
const annotationKeys = new Set(['description', 'title', 'default', 'examples', 'deprecated']);

// The value a JSON pointer names inside `document` ("/$defs/event/properties/title").
function atPointer(document, pointer, ref) {
  let node = document;
  for (const raw of pointer.split('/').filter(Boolean)) {
    const step = raw.replace(/~1/g, '/').replace(/~0/g, '~');
    if (node === null || typeof node !== 'object' || !(step in node)) throw new Error(`cannot follow ${ref}`);
    node = node[step];
  }
  return node;
}

// Resolves references of the documents in `schemas` (the result of loadSchemas).
function makeInliner(schemas) {
  const documentNamed = (name, own) => {
    if (name === '') return own;
    if (name === '../common.json' || name === 'common.json') return schemas.common;
    throw new Error(`cannot follow a reference into ${name}`);
  };
  const inline = (node, own, seen) => {
    if (Array.isArray(node)) return node.map((item) => inline(item, own, seen));
    if (node === null || typeof node !== 'object') return node;
    const out = {};
    for (const [key, value] of Object.entries(node)) {
      if (key === '$ref' || key === '$schema' || key === '$id' || key === '$defs' || key.startsWith('x-')) continue;
      // Under "properties" the keys are names of parameters, not keywords.
      out[key] = key === 'properties' || key === 'patternProperties'
        ? Object.fromEntries(Object.entries(value).map(([name, sub]) => [name, inline(sub, own, seen)]))
        : inline(value, own, seen);
    }
    if (typeof node.$ref !== 'string') return out;
    const [file, pointer = ''] = node.$ref.split('#');
    const target = documentNamed(file, own);
    const key = `${target.$id}#${pointer}`;
    if (seen.has(key)) throw new Error(`${node.$ref} refers to itself`);
    const named = inline(atPointer(target, pointer, node.$ref), target, new Set([...seen, key]));
    const siblings = Object.keys(out);
    if (siblings.every((sibling) => annotationKeys.has(sibling))) return {...named, ...out};
    // Constraints beside a reference apply together with it.
    return {...out, allOf: [...(out.allOf ?? []), named]};
  };
  return (node, own) => inline(node, own, new Set());
}

// {method: {description, params, result, confirmation}} with every schema self-contained.
function methodSchemas(schemas = loadSchemas()) {
  const inline = makeInliner(schemas);
  const out = {};
  for (const [method, document] of Object.entries(schemas.methods)) {
    const defs = document.$defs;
    out[method] = {
      description: document.description,
      errors: document['x-errors'] ?? [],
      params: inline(defs.params, document),
      result: inline(defs.result, document),
      confirmation: defs.confirmation ? inline(defs.confirmation, document) : undefined,
    };
  }
  return out;
}

module.exports = {methodSchemas, makeInliner};
