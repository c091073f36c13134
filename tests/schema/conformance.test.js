// The schema holds true of the built helper: every method of the table is driven through it,
// the keys each handler read are exactly the keys its params schema names, and every reply
// validates (results against the method's result, failures against the error schema,
// questions against the method's confirmation details).
'use strict';
const assert = require('node:assert/strict');
const {test, before, after} = require('node:test');
const {loadSchemas, makeValidators} = require('../../clients/node/lib/schema.js');
const {makeDataRoot} = require('./fixture.js');
const {playTable} = require('./drive.js');
const table = require('./requests.js');

const schemas = loadSchemas();
const validators = makeValidators(schemas);
let fixture;
let run;

before(async () => {
  fixture = makeDataRoot();
  run = await playTable(table, fixture);
});
after(() => fixture?.remove());

const explain = (validate) => JSON.stringify(validate.errors, null, 1);

test('the helper answered every request and exited 0', () => {
  assert.deepEqual(run.exit, {code: 0, signal: null});
  assert.equal(run.exchanges.length, table.length);
});

test('the table drives every method of the schema, and the schema names every method', () => {
  const driven = new Set(run.exchanges.map((e) => e.method));
  const named = Object.keys(schemas.methods);
  assert.equal(named.length, 45);
  for (const method of named) assert.ok(driven.has(method), `the table never calls ${method}`);
  for (const method of driven) {
    if (method !== 'no.such.method') assert.ok(named.includes(method), `${method} has no schema`);
  }
});

test('the keys each method read are exactly the keys its params schema names', () => {
  const problems = [];
  for (const [method, document] of Object.entries(schemas.methods)) {
    const named = Object.keys(document.$defs.params.properties ?? {}).sort();
    const read = [...(run.keysRead.get(method) ?? [])].sort();
    const unnamed = read.filter((key) => !named.includes(key));
    const unread = named.filter((key) => !read.includes(key));
    if (unnamed.length) problems.push(`${method} reads ${unnamed.join(', ')}, which its schema lacks`);
    if (unread.length) problems.push(`${method} never read ${unread.join(', ')}, which its schema names`);
  }
  assert.deepEqual(problems, []);
});

test('every reply validates against the protocol and its method\'s schema', () => {
  for (const {method, params, reply} of run.exchanges) {
    const where = `${method} ${JSON.stringify(params).slice(0, 120)}`;
    assert.ok(validators.reply({id: 1, ...reply}), `${where}: ${explain(validators.reply)}`);
    const own = validators.validatorsFor(method);
    if (reply.ok) {
      assert.ok(own.result(reply.result), `${where}: ${explain(own.result)}\n${JSON.stringify(reply.result)}`);
    } else if (reply.error.code === 'needs_confirmation' && own) {
      assert.ok(own.confirmation, `${method} asks, but its schema has no confirmation details`);
      assert.ok(own.confirmation(reply.error.details), `${where}: ${explain(own.confirmation)}`);
    }
  }
});

test('the table\'s requests keep to the params schemas, except those meant not to', () => {
  for (const {method, params, invalid, reply} of run.exchanges) {
    const own = validators.validatorsFor(method);
    if (!own) continue;
    const valid = own.params(params);
    if (invalid) {
      assert.ok(!valid, `${method} ${JSON.stringify(params)} is marked invalid but keeps to the schema`);
      assert.equal(reply.ok, false, `${method} ${JSON.stringify(params)} breaks the schema but succeeded`);
    } else {
      assert.ok(valid, `${method} ${JSON.stringify(params)}: ${explain(own.params)}`);
    }
  }
});

test('each method\'s error codes are among those its schema lists', () => {
  for (const {method, reply} of run.exchanges) {
    const document = schemas.methods[method];
    if (reply.ok || !document) continue;
    const listed = document['x-errors'].map((e) => e.code);
    assert.ok(listed.includes(reply.error.code), `${method} answered ${reply.error.code}, which its schema does not list`);
  }
});
