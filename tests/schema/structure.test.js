// What keeps the schema strict enough to catch drift: every object a reply can hold is closed
// (a field the helper adds without the schema fails validation), and the examples validate.
'use strict';
const assert = require('node:assert/strict');
const {test} = require('node:test');
const {loadSchemas, makeValidators} = require('../../clients/node/lib/schema.js');

const schemas = loadSchemas();

// Every object schema reachable from `node`, with its path.
function* objectSchemas(node, where) {
  if (Array.isArray(node)) {
    for (const [i, item] of node.entries()) yield* objectSchemas(item, `${where}/${i}`);
    return;
  }
  if (!node || typeof node !== 'object') return;
  if (node.type === 'object' && (node.properties || node.$ref)) yield [where, node];
  for (const [key, value] of Object.entries(node)) {
    // The parts of a combined shape are closed by the shape that combines them.
    if (key === 'properties' || key === '$defs') {
      for (const [name, sub] of Object.entries(value)) yield* objectSchemas(sub, `${where}/${key}/${name}`);
    } else if (typeof value === 'object') {
      yield* objectSchemas(value, `${where}/${key}`);
    }
  }
}

const isOpenPart = (where) => /(Properties|pageFields|eventFields|reminderFields|contactChanges)$/.test(where);

test('every object schema of the protocol, the shared shapes and the methods is closed', () => {
  const open = [];
  const documents = [['protocol', schemas.protocol], ['common', schemas.common],
    ...Object.entries(schemas.methods)];
  for (const [name, document] of documents) {
    for (const [where, node] of objectSchemas(document, name)) {
      if (isOpenPart(where) || where.endsWith('/confirmationDetails') || where.endsWith('/request')) continue;
      if (where.includes('/x-example') || /\/allOf\/\d+(\/(if|then))?$/.test(where)) continue;
      const closed = node.additionalProperties === false || node.unevaluatedProperties === false ||
          typeof node.additionalProperties === 'object';
      if (!closed) open.push(where);
    }
  }
  assert.deepEqual(open, []);
});

test('every method\'s example validates against its params and result', () => {
  const validators = makeValidators(schemas);
  for (const [method, document] of Object.entries(schemas.methods)) {
    const own = validators.validatorsFor(method);
    const {params, reply} = document['x-example'];
    assert.ok(own.params(params), `${method} example params: ${JSON.stringify(own.params.errors)}`);
    assert.ok(validators.reply({id: 1, ...reply}), `${method} example reply`);
    if (reply.ok) assert.ok(own.result(reply.result), `${method} example result: ${JSON.stringify(own.result.errors)}`);
  }
});
