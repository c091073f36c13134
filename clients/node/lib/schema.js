// The protocol's JSON Schema documents (schema/ at the top of the source tree), and validators
// of requests and replies built from them with ajv.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const schemaFolder = path.resolve(__dirname, '../../../schema');

function readJson(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// {protocol, common, methods: {name: document}}; the methods in the helper's order.
function loadSchemas(folder = schemaFolder) {
  const index = readJson(path.join(folder, 'index.json'));
  const methods = {};
  for (const entry of index['x-methods']) methods[entry.method] = readJson(path.join(folder, entry.schema));
  return {
    index,
    protocol: readJson(path.join(folder, 'protocol.json')),
    common: readJson(path.join(folder, 'common.json')),
    methods,
  };
}

// An ajv instance holding every document; `validatorsFor(name)` gives {params, result,
// confirmation} validators of one method, and `reply`/`error` validate envelopes.
function makeValidators(schemas = loadSchemas()) {
  const Ajv2020 = require('ajv/dist/2020').default;
  const ajv = new Ajv2020({allErrors: true, strict: true, strictRequired: false, allowUnionTypes: true});
  ajv.addKeyword({keyword: 'x-errors'});
  ajv.addKeyword({keyword: 'x-methods'});
  ajv.addKeyword({keyword: 'x-meanings'});
  ajv.addKeyword({keyword: 'x-example'});
  ajv.addFormat('date-time', /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$/);
  ajv.addSchema(schemas.common);
  ajv.addSchema(schemas.protocol);
  for (const document of Object.values(schemas.methods)) ajv.addSchema(document);
  const protocolId = schemas.protocol.$id;
  const get = (ref) => ajv.getSchema(ref);
  return {
    ajv,
    reply: get(`${protocolId}#/$defs/reply`),
    error: get(`${protocolId}#/$defs/error`),
    validatorsFor(method) {
      const document = schemas.methods[method];
      if (!document) return undefined;
      const id = document.$id;
      return {
        params: get(`${id}#/$defs/params`),
        result: get(`${id}#/$defs/result`),
        confirmation: document.$defs.confirmation ? get(`${id}#/$defs/confirmation`) : undefined,
      };
    },
  };
}

module.exports = {loadSchemas, makeValidators, schemaFolder};
