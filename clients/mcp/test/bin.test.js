// mirl-mcp's command line: which helper it starts, where that helper keeps its data, tool names.
'use strict';
const assert = require('node:assert/strict');
const {execFile} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test} = require('node:test');
const {makeDataRoot} = require('../../../tests/schema/fixture.js');
const {connect} = require('./connect.js');

const bin = path.resolve(__dirname, '../bin/mirl-mcp.js');

test('a --helper that is no program is refused at start', async () => {
  const missing = path.join(os.tmpdir(), 'no-such-folder', 'mirl-mac-helper');
  const outcome = await new Promise((resolve) => {
    execFile(process.execPath, [bin, '--helper', missing], (error, stdout, stderr) => resolve({error, stdout, stderr}));
  });
  assert.equal(outcome.error.code, 2);
  assert.equal(outcome.stdout, '');
  assert.match(outcome.stderr, /--helper .*no-such-folder.*: no executable file there/);
});

test('--data-home gives the helper its data root, --tool-names dotted keeps the method names', async () => {
  const fixture = makeDataRoot();
  const elsewhere = fs.mkdtempSync(path.join(os.tmpdir(), 'mirl-mcp-elsewhere-'));
  // The server's own XDG_DATA_HOME points at an empty folder, where nothing is granted.
  const session = await connect({env: {...fixture.env, XDG_DATA_HOME: elsewhere}},
    {args: ['--data-home', path.dirname(fixture.root), '--tool-names', 'dotted']});
  try {
    const {tools} = await session.client.listTools();
    assert.equal(tools.find((tool) => tool.title === 'calendar.events.list').name, 'calendar.events.list');
    const status = await session.client.callTool({name: 'permissions.status', arguments: {}});
    assert.equal(status.structuredContent.calendar, 'granted');
    assert.deepEqual(fs.readdirSync(elsewhere), []);
  } finally {
    await session.close();
    fixture.remove();
    fs.rmSync(elsewhere, {recursive: true, force: true});
  }
});

// The processes a process started (every thread's list of children).
function childrenOf(pid) {
  const tasks = fs.readdirSync(`/proc/${pid}/task`);
  return tasks.flatMap((task) => fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
}

test('a helper that died is started again for the next call', async () => {
  const fixture = makeDataRoot();
  const session = await connect(fixture);
  try {
    await session.client.callTool({name: 'battery_status', arguments: {}});
    const [helperPid] = childrenOf(session.transport.pid);
    assert.ok(helperPid, 'the server runs a helper');
    process.kill(helperPid, 'SIGKILL');
    // Until the server has seen the exit, a call may still go to the dead process and fail.
    const first = await session.client.callTool({name: 'permissions_status', arguments: {}});
    if (first.isError) assert.match(first.content[0].text, /^execution_failed: .*ended/);
    const second = await session.client.callTool({name: 'permissions_status', arguments: {}});
    assert.equal(second.structuredContent.calendar, 'granted');
    assert.notDeepEqual(childrenOf(session.transport.pid), [helperPid]);
  } finally {
    await session.close();
    fixture.remove();
  }
});
