// The MCP tool list: one tool per helper method, its description, input and output schemas made
// from schema/, its annotations, and the answers that the server itself gives beside the helper's
// results (the confirmation question, a declined change, every page of a PDF).
'use strict';
const {methodSchemas} = require('./tool-schemas.js');
const {annotationsOf} = require('./annotations.js');

// How a tool is named: the method itself ("calendar.events.list"), or with underscores for
// clients that allow no dots in names ("calendar_events_list").
const namings = {
  dotted: (method) => method,
  underscores: (method) => method.replace(/\./g, '_'),
};

// What the server answers when the helper asks first and nobody has said yes yet.
function questionSchema(details) {
  return {
    type: 'object',
    description: 'The helper asks first: show the question and details to the person; call again with confirmed: true only once they agreed.',
    properties: {
      needs_confirmation: {const: true},
      question: {type: 'string', description: "the helper's question, for the person"},
      details: details,
    },
    required: ['needs_confirmation', 'question', 'details'],
    additionalProperties: false,
  };
}

// What the server answers when the person said no (or closed the question): nothing changed.
function declinedSchema(details) {
  return {
    type: 'object',
    description: 'The person did not agree; nothing was changed.',
    properties: {
      declined: {const: true},
      question: {type: 'string', description: 'the question they were asked'},
      details: details,
    },
    required: ['declined', 'question', 'details'],
    additionalProperties: false,
  };
}

// vision.ocr with all_pages: the result of each page of the PDF, in order.
function allPagesSchema(pageResult) {
  return {
    type: 'object',
    description: 'Every page of the PDF, read one after the other.',
    properties: {
      text: {type: 'string', description: "the pages' texts joined with form feeds"},
      pageCount: {type: 'integer', minimum: 1, description: "the PDF's pages"},
      pages: {type: 'array', items: pageResult, description: 'the result of each page, from the first'},
    },
    required: ['text', 'pageCount', 'pages'],
    additionalProperties: false,
  };
}

const allPagesParam = {
  type: 'boolean',
  default: false,
  description: 'read every page of a PDF (page is then ignored), reporting progress after each page; read by this server, not the helper',
};

function describe(method, schema, askPerson) {
  const errors = schema.errors.map((error) => `${error.code} (${error.when})`).join('; ');
  const asks = schema.confirmation
    ? (askPerson
      ? ' When the helper asks first, the person is asked here and the change is made only on their yes.'
      : ' When the helper asks first, the result is the question: ask the person, and call again with confirmed: true only on their yes.')
    : '';
  return `${schema.description}${asks}${errors ? ` Errors: ${errors}.` : ''}`;
}

function inputSchemaOf(method, schema, askPerson) {
  const input = structuredClone(schema.params);
  input.type = 'object';
  input.properties = {...(input.properties ?? {})};
  // Where the person is asked through the client, the assistant cannot confirm for them.
  if (askPerson) delete input.properties.confirmed;
  if (method === 'vision.ocr') input.properties.all_pages = allPagesParam;
  return input;
}

function outputSchemaOf(method, schema) {
  const result = {type: 'object', ...schema.result};
  if (schema.confirmation) {
    return {type: 'object', anyOf: [result, questionSchema(schema.confirmation), declinedSchema(schema.confirmation)]};
  }
  if (method === 'vision.ocr') return {type: 'object', anyOf: [result, allPagesSchema(result)]};
  return result;
}

// The tools, in the helper's order. `naming`: 'underscores' (default) or 'dotted';
// `askPerson`: the client can ask the person (elicitation), so `confirmed` is not offered.
function buildTools({naming = 'underscores', askPerson = false, schemas = methodSchemas()} = {}) {
  const nameOf = namings[naming];
  if (!nameOf) throw new Error(`unknown tool naming ${naming}: use ${Object.keys(namings).join(' or ')}`);
  return Object.entries(schemas).map(([method, schema]) => ({
    method,
    definition: {
      name: nameOf(method),
      title: method,
      description: describe(method, schema, askPerson),
      inputSchema: inputSchemaOf(method, schema, askPerson),
      outputSchema: outputSchemaOf(method, schema),
      annotations: annotationsOf(method),
    },
  }));
}

module.exports = {buildTools, namings};
