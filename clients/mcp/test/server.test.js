// The MCP server against the built helper, through the SDK's own client over stdio, each group
// on a fresh data root.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {describe, test, before, after} = require('node:test');
const Ajv2020 = require('ajv/dist/2020').default;
const {makeDataRoot} = require('../../../tests/schema/fixture.js');
const {connect} = require('./connect.js');

// The schema's own flavour (2020-12), strict, so that a keyword it does not know fails.
function makeAjv() {
  const ajv = new Ajv2020({strict: true, strictRequired: false, allowUnionTypes: true, allErrors: true});
  ajv.addFormat('date-time', /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/);
  return ajv;
}

// A PDF of `count` empty pages, with a correct cross-reference table.
function emptyPdf(count) {
  const kids = Array.from({length: count}, (_, n) => `${n + 3} 0 R`).join(' ');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    `<< /Type /Pages /Kids [${kids}] /Count ${count} >>`,
    ...Array.from({length: count}, () => '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] >>'),
  ];
  let out = '%PDF-1.4\n';
  const offsets = objects.map((body, n) => {
    const at = out.length;
    out += `${n + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) out += `${String(at).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

const textOf = (result) => result.content.map((item) => item.text).join('\n');

async function createEvent(client, title) {
  const created = await client.callTool({name: 'calendar_events_create', arguments: {title, start: '2027-02-01T10:00', end: '2027-02-01T11:00'}});
  assert.equal(created.isError, undefined, textOf(created));
  return created.structuredContent.event_id;
}

async function eventExists(client, eventId) {
  const got = await client.callTool({name: 'calendar_events_get', arguments: {event_id: eventId}});
  if (!got.isError) return true;
  assert.match(textOf(got), /^invalid_args: /);
  return false;
}

describe('tools', () => {
  let fixture;
  let session;
  let tools;
  before(async () => {
    fixture = makeDataRoot();
    session = await connect(fixture);
    ({tools} = await session.client.listTools());
  });
  after(async () => {
    await session.close();
    fixture.remove();
  });

  test('tools/list gives one tool per method, each schema one that ajv compiles', () => {
    const index = require('../../../schema/index.json')['x-methods'].map((entry) => entry.method);
    assert.deepEqual(tools.map((tool) => tool.title), index);
    assert.equal(tools.length, 45);
    const ajv = makeAjv();
    for (const tool of tools) {
      assert.equal(tool.name, tool.title.replace(/\./g, '_'));
      assert.match(tool.name, /^[a-zA-Z0-9_-]{1,64}$/);
      assert.ok(tool.description.length > 0, tool.name);
      assert.doesNotThrow(() => ajv.compile(tool.inputSchema), tool.name);
      assert.doesNotThrow(() => ajv.compile(tool.outputSchema), tool.name);
      assert.equal(tool.inputSchema.type, 'object');
      assert.equal(tool.outputSchema.type, 'object');
      assert.equal(JSON.stringify(tool.inputSchema).includes('$ref'), false, tool.name);
    }
  });

  test('annotations tell reads from changes that can lose data', () => {
    const hints = Object.fromEntries(tools.map((tool) => [tool.name, tool.annotations]));
    for (const name of ['calendar_events_list', 'contacts_get', 'permissions_status', 'vision_ocr']) {
      assert.equal(hints[name].readOnlyHint, true, name);
    }
    for (const name of ['calendar_events_delete', 'contacts_delete', 'reminders_lists_delete', 'contacts_update']) {
      assert.deepEqual(hints[name], {readOnlyHint: false, destructiveHint: true, idempotentHint: true}, name);
    }
    assert.deepEqual(hints.reminders_items_create, {readOnlyHint: false, destructiveHint: false, idempotentHint: false});
    assert.deepEqual(hints.reminders_items_complete, {readOnlyHint: false, destructiveHint: false, idempotentHint: true});
  });

  test('read tools return structured content that keeps to their output schema', async () => {
    const ajv = makeAjv();
    const byName = Object.fromEntries(tools.map((tool) => [tool.name, tool]));
    await createEvent(session.client, 'Standup');
    for (const [name, args] of [
      ['permissions_status', {}],
      ['calendar_calendars_list', {}],
      ['calendar_events_list', {start: '2027-02-01', end: '2027-02-02'}],
      ['reminders_lists_list', {}],
      ['files_volumes', {}],
    ]) {
      const result = await session.client.callTool({name, arguments: args});
      assert.equal(result.isError, undefined, textOf(result));
      const validate = ajv.compile(byName[name].outputSchema);
      assert.ok(validate(result.structuredContent), `${name}: ${JSON.stringify(validate.errors)}`);
      assert.deepEqual(JSON.parse(textOf(result)), result.structuredContent);
    }
  });

  test('paging: offset and limit reach the helper, next_cursor comes back as it gives it', async () => {
    for (const title of ['One', 'Two']) await createEvent(session.client, title);
    const args = {start: '2027-02-01', end: '2027-02-02', limit: 1};
    const first = await session.client.callTool({name: 'calendar_events_list', arguments: args});
    assert.equal(first.structuredContent.events.length, 1);
    assert.equal(first.structuredContent.has_more, true);
    assert.equal(first.structuredContent.next_cursor, '1');
    const last = await session.client.callTool({name: 'calendar_events_list', arguments: {...args, offset: first.structuredContent.total - 1}});
    assert.equal(last.structuredContent.has_more, false);
    assert.equal('next_cursor' in last.structuredContent, false);
  });

  test('an error reply is an isError result with the code and message', async () => {
    const privacy = path.join(fixture.root, 'privacy.json');
    const saved = fs.readFileSync(privacy);
    fs.writeFileSync(privacy, JSON.stringify({...JSON.parse(saved), calendar: {state: 'denied'}}));
    try {
      const denied = await session.client.callTool({name: 'calendar_events_list', arguments: {}});
      assert.equal(denied.isError, true);
      assert.match(textOf(denied), /^os_permission: .+/);
      assert.match(textOf(denied), /"settingsUrl":"x-apple\.systempreferences:/);
      assert.match(textOf(denied), /call permissions_request with \{"kind": "calendar"\}/);
    } finally {
      fs.writeFileSync(privacy, saved);
    }
    const unknown = await session.client.callTool({name: 'calendar_events_get', arguments: {event_id: 'no-such-event'}});
    assert.equal(unknown.isError, true);
    assert.match(textOf(unknown), /^invalid_args: /);
  });

  test('a delete without elicitation returns the question, and deletes only on the second call', async () => {
    const reminder = await session.client.callTool({name: 'reminders_items_create', arguments: {title: 'Buy milk'}});
    assert.equal(reminder.isError, undefined, textOf(reminder));
    for (const {tool, key, id, exists, row} of [
      {tool: 'calendar_events_delete', key: 'event_id', id: await createEvent(session.client, 'Dentist'),
       exists: (eventId) => eventExists(session.client, eventId), row: (details) => details.event.title},
      {tool: 'reminders_items_delete', key: 'reminder_id', id: reminder.structuredContent.reminder_id,
       exists: async (reminderId) => !(await session.client.callTool({name: 'reminders_items_get', arguments: {reminder_id: reminderId}})).isError,
       row: (details) => details.reminder.title},
    ]) {
      const asked = await session.client.callTool({name: tool, arguments: {[key]: id}});
      assert.equal(asked.isError, undefined, tool);
      assert.equal(asked.structuredContent.needs_confirmation, true, tool);
      assert.ok(asked.structuredContent.question.length > 0, tool);
      assert.match(row(asked.structuredContent.details), /^(Dentist|Buy milk)$/);
      assert.equal(await exists(id), true, tool);
      const done = await session.client.callTool({name: tool, arguments: {[key]: id, confirmed: true}});
      assert.equal(done.structuredContent.deleted, true, tool);
      assert.equal(await exists(id), false, tool);
    }
  });

  test('a 3-page PDF read whole reports progress after each page', async () => {
    const pdf = path.join(fixture.files, 'three.pdf');
    fs.writeFileSync(pdf, emptyPdf(3));
    const result = await session.client.callTool({name: 'vision_ocr', arguments: {path: pdf, all_pages: true, languages: ['en-US']}},
      undefined, {onprogress: () => {}});
    assert.equal(result.isError, undefined, textOf(result));
    // The notifications as they came, before the reply of this call.
    const replyAt = session.wire.findIndex((message) => message.result?.structuredContent?.pages !== undefined);
    const progress = session.wire.slice(0, replyAt).filter((message) => message.method === 'notifications/progress');
    assert.deepEqual(progress.map(({params}) => [params.progress, params.total]), [[1, 3], [2, 3], [3, 3]]);
    assert.equal(new Set(progress.map(({params}) => params.progressToken)).size, 1);
    assert.equal(result.structuredContent.pageCount, 3);
    assert.deepEqual(result.structuredContent.pages.map((page) => page.page), [1, 2, 3]);
  });
});

describe('confirmation through elicitation', () => {
  let fixture;
  let session;
  const answers = [];
  before(async () => {
    fixture = makeDataRoot();
    session = await connect(fixture, {answer: () => answers.shift()});
  });
  after(async () => {
    await session.close();
    fixture.remove();
  });

  test('the confirmed parameter is not offered: only the person confirms', async () => {
    const {tools} = await session.client.listTools();
    const remove = tools.find((tool) => tool.name === 'calendar_events_delete');
    assert.equal('confirmed' in remove.inputSchema.properties, false);
  });

  test('a delete is carried out only after an explicit yes', async () => {
    const eventId = await createEvent(session.client, 'Haircut');
    for (const answer of [
      {action: 'decline'},
      {action: 'cancel'},
      {action: 'accept', content: {confirm: false}},
    ]) {
      answers.push(answer);
      // confirmed: true from the assistant does not stand in for the person.
      const result = await session.client.callTool({name: 'calendar_events_delete', arguments: {event_id: eventId, confirmed: true}});
      assert.equal(result.structuredContent.declined, true, JSON.stringify(answer));
      assert.equal(await eventExists(session.client, eventId), true, JSON.stringify(answer));
    }
    assert.equal(session.asked.length, 3);
    assert.match(session.asked[0].message, /Haircut/);
    answers.push({action: 'accept', content: {confirm: true}});
    const done = await session.client.callTool({name: 'calendar_events_delete', arguments: {event_id: eventId}});
    assert.equal(done.structuredContent.deleted, true);
    assert.equal(await eventExists(session.client, eventId), false);
    assert.equal(session.asked.length, 4);
  });
});

describe('cancellation', () => {
  let fixture;
  let session;
  before(async () => {
    fixture = makeDataRoot();
    // A location service that never answers: the helper would wait for its own time-out.
    fs.writeFileSync(path.join(fixture.root, 'location.json'), JSON.stringify({answers: [{nothing: true}]}));
    session = await connect(fixture);
  });
  after(async () => {
    await session.close();
    fixture.remove();
  });

  test('calls run side by side in the one helper, and cancelling a location request ends it at once', async () => {
    const controller = new AbortController();
    let settled = false;
    const pending = session.client.callTool({name: 'location_get', arguments: {}}, undefined, {signal: controller.signal})
      .finally(() => { settled = true; });
    // Answered while the location is still awaited.
    const status = await session.client.callTool({name: 'permissions_status', arguments: {}});
    assert.equal(status.structuredContent.location, 'granted');
    assert.equal(settled, false);
    controller.abort('the person moved on');
    await assert.rejects(pending);
    const entry = await session.logged('location.get: cancelled by the client');
    assert.equal(entry.level, 'info');
    const again = await session.client.callTool({name: 'files_volumes', arguments: {}});
    assert.equal(again.isError, undefined);
  });
});
