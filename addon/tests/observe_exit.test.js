'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { once } = require('node:events');
const { setTimeout: sleep } = require('node:timers/promises');
const { production, productionPath } = require('./load.js');

const addon = production();
const PID_ARGUMENTS = 'Expected a PID and an exit callback';

const startChild = (seconds) => spawn('sleep', [String(seconds)], { stdio: 'ignore' });

test('bad arguments give the type error', () => {
  const cases = [
    [],
    [process.pid],
    [0, () => {}],
    [-5, () => {}],
    [1.5, () => {}],
    [2 ** 31, () => {}],
    [String(process.pid), () => {}],
    [process.pid, 'callback'],
    [process.pid, {}],
    [process.pid, () => {}, 1],
  ];
  for (const args of cases) {
    assert.throws(() => addon.observeExit(...args), { name: 'TypeError', message: PID_ARGUMENTS },
      `observeExit(${args.map(String).join(', ')})`);
  }
});

test('a process that cannot be found cannot be observed', () => {
  // Larger than any pid the kernel hands out.
  assert.throws(() => addon.observeExit(2 ** 31 - 1, () => {}),
    { name: 'Error', message: 'Cannot observe process exit' });
});

test('the callback runs once, with no arguments, when the process exits', async () => {
  const child = startChild(0.2);
  const calls = [];
  let firstCall;
  const called = new Promise((resolve) => { firstCall = resolve; });
  const unsubscribe = addon.observeExit(child.pid, (...args) => {
    calls.push(args);
    firstCall();
  });
  assert.equal(typeof unsubscribe, 'function');
  await once(child, 'exit');
  await called;
  await sleep(200);  // firing does not end the observer, yet nothing arrives twice
  assert.deepEqual(calls, [[]]);
  assert.equal(unsubscribe(), undefined);
  assert.equal(unsubscribe(), undefined);  // harmless the second time
});

test('after unsubscribing, the exit is not reported', async () => {
  const child = startChild(0.2);
  let called = false;
  const unsubscribe = addon.observeExit(child.pid, () => { called = true; });
  unsubscribe();
  await once(child, 'exit');
  await sleep(200);
  assert.equal(called, false);
});

// Runs `body` in a fresh node that loads the module. Expected to exit, it resolves to the exit
// code however long that takes; expected to keep running, to 'running' if it is still alive
// `patienceMs` after it has run `body` (it is killed then), else to its exit code.
async function nodeRun(body, expected, patienceMs, flags = []) {
  const script = `const addon = require(${JSON.stringify(productionPath)});\n${body}\n` +
    "process.stdout.write('ready\\n');";
  const child = spawn(process.execPath, [...flags, '-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = once(child, 'exit').then(([code]) => code);
  if (expected !== 'running') {
    child.stdout.resume();
    return exited;
  }
  const ready = once(child.stdout, 'data').then(() => sleep(patienceMs)).then(() => 'running');
  const outcome = await Promise.race([exited, ready]);
  if (outcome === 'running') {
    child.kill('SIGKILL');
    await exited;
  }
  return outcome;
}

test('a live observer keeps the host running; none left lets it exit', async (t) => {
  // The observed process is this test runner, which outlives every case.
  const observe = `const unsubscribe = addon.observeExit(${process.pid}, () => {});\n`;
  const cases = [
    ['an observer is kept', observe, 'running'],
    ['it is unsubscribed at once', observe + 'unsubscribe();', 0],
    ['it is unsubscribed later', observe + 'setTimeout(unsubscribe, 100);', 0],
    ['it is unsubscribed from its own callback',
      `const c = require('child_process').spawn('true');
       const u = addon.observeExit(c.pid, () => u());`, 0],
    ['its unsubscribe function is collected',
      `addon.observeExit(${process.pid}, () => {});
       setTimeout(() => global.gc(), 50);`, 0],
  ];
  for (const [name, body, expected] of cases) {
    await t.test(name, async () => {
      assert.equal(await nodeRun(body, expected, 3000, ['--expose-gc']), expected);
    });
  }
});
