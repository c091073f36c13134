// The client against the built helper: framing and ids under concurrency, time-outs, the exit
// of the helper, its diagnostics, pages, and the confirmation and permission rounds.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {PassThrough} = require('node:stream');
const {test} = require('node:test');
const {MirlHelper, HelperError, HelperTimeoutError, HelperExitedError} = require('../lib/index.js');
const {makeDataRoot} = require('../../../tests/schema/fixture.js');

// A helper over a fresh data root, closed and removed after `body`.
async function withHelper(body, {env = {}, privacy} = {}) {
  const fixture = makeDataRoot();
  if (privacy !== undefined) {
    const file = path.join(fixture.root, 'privacy.json');
    if (privacy === null) fs.rmSync(file);
    else fs.writeFileSync(file, JSON.stringify(privacy));
  }
  const helper = MirlHelper.spawn({env: {...fixture.env, ...env}, validateReplies: true});
  try {
    return await body(helper, fixture);
  } finally {
    await helper.close();
    fixture.remove();
  }
}

test('concurrent calls each get their own reply, and failures reject with the helper\'s error', async () => {
  await withHelper(async (helper) => {
    const calls = [];
    for (let i = 0; i < 50; i++) {
      calls.push(helper.call('location.geocode', {latitude: 52.52 - i / 100, longitude: 13.405}));
      calls.push(helper.call('permissions.status'));
    }
    const results = await Promise.all(calls);
    results.forEach((result, i) => {
      if (i % 2 === 0) assert.equal(result.latitude, 52.52 - i / 2 / 100);
      else assert.equal(result.calendar, 'granted');
    });
    await assert.rejects(helper.call('calendar.events.get', {}), (error) =>
      error instanceof HelperError && error.code === 'invalid_args' && error.message === 'event_id is required' &&
      error.method === 'calendar.events.get');
    await assert.rejects(helper.call('contacts.delete', {id: 'nobody'}), (error) => error.code === 'invalid_args');
  });
});

test('with validateReplies, a reply that breaks the schema rejects the call', async () => {
  const input = new PassThrough();
  const output = new PassThrough();
  const client = new MirlHelper({input, output, validateReplies: true});
  const good = client.call('battery.status');
  output.write(`${JSON.stringify({id: 1, ok: true, result: {has_battery: false, batteries: [], providing_power_source: '', low_power_mode: false, thermal_state: 'nominal'}})}\n`);
  assert.equal((await good).thermal_state, 'nominal');
  const added = client.call('battery.status');
  output.write(`${JSON.stringify({id: 2, ok: true, result: {has_battery: false, batteries: [], providing_power_source: '', low_power_mode: false, thermal_state: 'nominal', fan: 'on'}})}\n`);
  await assert.rejects(added, (error) => error.name === 'HelperSchemaError' && /fan/.test(error.message));
  output.end();
  input.end();
});

test('a call that gets no reply times out, and its late reply is passed over', async () => {
  const input = new PassThrough();
  const output = new PassThrough();
  const client = new MirlHelper({input, output});
  const stray = [];
  client.on('protocolError', (line) => stray.push(line));
  const sent = [];
  input.on('data', (chunk) => sent.push(JSON.parse(chunk)));
  await assert.rejects(client.call('battery.status', {}, {timeoutMs: 20}), HelperTimeoutError);
  output.write(`${JSON.stringify({id: sent[0].id, ok: true, result: {}})}\n`);
  const answered = client.call('battery.status');
  output.write(`${JSON.stringify({id: 2, ok: true, result: {has_battery: false}})}\n`);
  assert.deepEqual(await answered, {has_battery: false});
  assert.equal(stray.length, 1);
  assert.deepEqual(sent.map((r) => r.id), [1, 2]);
  output.end();
  input.end();
});

test('when the helper ends, pending calls reject with its status and its last diagnostics', async () => {
  const fixture = makeDataRoot();
  // A location service that never answers keeps location.get waiting.
  fs.writeFileSync(path.join(fixture.root, 'location.json'), JSON.stringify({answers: [{nothing: true}]}));
  const helper = MirlHelper.spawn({env: {...fixture.env, MIRL_STRICT_PARAMS: '1'}});
  try {
    const diagnostics = [];
    helper.on('stderr', (line) => diagnostics.push(line));
    await helper.call('battery.status', {verbose: true});
    const pending = helper.call('location.get');
    // The diagnostic of the first request is on its way; wait for it before ending the helper.
    while (diagnostics.length === 0) await new Promise((resolve) => helper.once('stderr', resolve));
    helper.child.kill('SIGKILL');
    const error = await pending.then(() => assert.fail('location.get answered'), (e) => e);
    assert.ok(error instanceof HelperExitedError);
    assert.equal(error.signal, 'SIGKILL');
    assert.match(error.stderr, /strict params: battery\.status: "verbose" is not read/);
    await assert.rejects(helper.call('battery.status'), HelperExitedError);
  } finally {
    fixture.remove();
  }
});

test('pages follow next_cursor until the last page', async () => {
  await withHelper(async (helper) => {
    for (let day = 4; day <= 8; day++) {
      await helper.call('calendar.events.create', {title: `Day ${day}`, start: `2027-01-0${day} 09:00`});
    }
    const window = {start: '2027-01-04', end: '2027-01-08', limit: 2};
    const pages = [];
    for await (const page of helper.pages('calendar.events.list', window)) pages.push(page);
    assert.deepEqual(pages.map((p) => p.events.length), [2, 2, 1]);
    assert.deepEqual(pages.map((p) => p.next_cursor), ['2', '4', undefined]);
    const titles = [];
    for await (const event of helper.rows('calendar.events.list', 'events', window)) titles.push(event.title);
    assert.deepEqual(titles, ['Day 4', 'Day 5', 'Day 6', 'Day 7', 'Day 8']);
  });
});

test('the confirmation round hands over the question and repeats only when agreed', async () => {
  await withHelper(async (helper) => {
    const event = await helper.call('calendar.events.create', {title: 'Dentist', start: '2027-01-04 09:30'});
    const questions = [];
    const declined = await helper.callConfirmed('calendar.events.delete', {event_id: event.event_id}, (q) => {
      questions.push(q);
      return false;
    });
    assert.equal(declined.declined, true);
    assert.equal(questions[0].question, '要删除日程「Dentist」吗？');
    assert.equal(questions[0].details.event.event_id, event.event_id);
    await helper.call('calendar.events.get', {event_id: event.event_id});  // still there
    const deleted = await helper.callConfirmed('calendar.events.delete', {event_id: event.event_id}, async () => true);
    assert.equal(deleted.deleted, true);
    await assert.rejects(helper.call('calendar.events.get', {event_id: event.event_id}), (e) => e.code === 'invalid_args');
  });
});

test('the permission round asks macOS, then tries again; a refusal keeps the error', async () => {
  await withHelper(async (helper) => {
    const asked = [];
    const result = await helper.callWithPermission('calendar.calendars.list', {}, {ask: (q) => {
      asked.push(q.kind);
      return true;
    }});
    assert.deepEqual(asked, ['calendar']);
    assert.ok(result.calendars.length >= 1);
    const error = await helper.callWithPermission('contacts.list', {}).then(() => assert.fail('listed'), (e) => e);
    assert.equal(error.code, 'os_permission');
    assert.match(error.details.settingsUrl, /Privacy_Contacts/);
    assert.equal(error.permission.status, 'denied');
  }, {privacy: {contacts: {answer: 'deny'}}});
});

test('a program written against the typed client compiles and runs', async () => {
  const top = path.resolve(__dirname, '..');
  const out = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'mirl-client-'));
  const fixture = makeDataRoot();
  try {
    const {execFileSync} = require('node:child_process');
    execFileSync(process.execPath, [require.resolve('typescript/bin/tsc'), '-p', path.join(top, 'tsconfig.json'),
      '--outDir', out, '--rootDir', top], {stdio: 'pipe'});
    fs.cpSync(path.join(top, 'lib'), path.join(out, 'lib'), {recursive: true});
    const today = '2027-01-03T12:00:00Z';
    const seed = MirlHelper.spawn({env: fixture.env});
    await seed.call('calendar.events.create', {title: 'Standup', start: '2027-01-11 09:00', recurrence: {frequency: 'daily', count: 5}});
    await seed.call('contacts.create', {firstName: 'Jane', lastName: 'Doe'});
    await seed.close();
    const printed = execFileSync(process.execPath, [path.join(out, 'examples', 'next-week.js'), today],
        {env: {...process.env, ...fixture.env}, encoding: 'utf8'});
    assert.deepEqual(JSON.parse(printed), {
      week: ['Planning', 'Standup', 'Standup', 'Standup', 'Standup', 'Standup'],
      asked: ['要删除日程「Planning」吗？ (Planning)'],
      deleted: 'Planning',
      contacts: ['Jane Doe'],
    });
  } finally {
    fs.rmSync(out, {recursive: true, force: true});
    fixture.remove();
  }
});
