'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { once } = require('node:events');
const { production } = require('./load.js');

const addon = production();

// A copy of sleep under another name: the kernel takes the command name from the file name.
function startNamed(t, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mirl-addon-'));
  const program = path.join(dir, name);
  fs.copyFileSync('/bin/sleep', program);
  fs.chmodSync(program, 0o755);
  const startedAt = Date.now();
  const child = spawn(program, ['30'], { stdio: 'ignore' });
  t.after(async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGKILL');
      await once(child, 'exit');
    }
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return { child, startedAt };
}

test('bad arguments give the type error', () => {
  for (const args of [[], ['1'], [0], [-3], [1.5], [2 ** 31], [null], [process.pid, 1]]) {
    assert.throws(() => addon.daemonStart(...args),
      { name: 'TypeError', message: 'Expected the fseventsd PID' },
      `daemonStart(${args.map(String).join(', ')})`);
  }
});

// The process's start as the kernel dates it, to its 10 ms resolution: its start ticks after
// the boot instant, which is now less the uptime (itself in hundredths of a second).
function kernelStart(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const uptime = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - uptime * 1000 + (ticks * 1000) / ticksPerSecond;
}

test('the start time of a process named fseventsd', async (t) => {
  const { child, startedAt } = startNamed(t, 'fseventsd');
  await once(child, 'spawn');
  const start = addon.daemonStart(child.pid);
  const after = Date.now();
  assert.equal(typeof start, 'number');
  assert.ok(Math.abs(start - startedAt) < 1000, `started ${start - startedAt} ms from the spawn`);
  assert.ok(start <= after, `started ${start - after} ms after the call returned`);
  // Within the two 10 ms resolutions of the reference and a millisecond of Date.now.
  const kernel = kernelStart(child.pid);
  assert.ok(Math.abs(start - kernel) <= 21, `${start - kernel} ms from the kernel's start`);
  for (let i = 0; i < 1000; i += 1) {
    assert.equal(addon.daemonStart(child.pid), start);  // one run reads the same every time
  }
});

test('any other process, or none, gives null', async (t) => {
  const longer = startNamed(t, 'fseventsdx');
  const shorter = startNamed(t, 'fsevents');
  await Promise.all([once(longer.child, 'spawn'), once(shorter.child, 'spawn')]);
  assert.equal(addon.daemonStart(longer.child.pid), null);
  assert.equal(addon.daemonStart(shorter.child.pid), null);
  assert.equal(addon.daemonStart(process.pid), null);

  const ended = startNamed(t, 'fseventsd');
  await once(ended.child, 'spawn');
  ended.child.kill('SIGKILL');
  await once(ended.child, 'exit');  // reaped: the pid names no process now
  assert.equal(addon.daemonStart(ended.child.pid), null);
  assert.equal(addon.daemonStart(2 ** 31 - 1), null);
});
