'use strict';
// Prints per-call costs of setSpacing, daemonStart and observeExit/unsubscribe, and the delay
// from killing a watched process to its exit callback running.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { once } = require('node:events');

const dir = path.resolve(process.argv[2]);
const addon = require(path.join(dir, 'desktop-addon-test.node'));

function perCall(label, count, body) {
  for (let i = 0; i < Math.min(count, 1000); i++) body();  // warm up
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; i++) body();
  const ns = Number(process.hrtime.bigint() - start) / count;
  console.log(`${label.padEnd(36)} ${ns >= 1000 ? (ns / 1000).toFixed(2) + ' us' : ns.toFixed(0) + ' ns'} per call`);
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

async function exitLatency(rounds) {
  const delays = [];
  for (let i = 0; i < rounds; i++) {
    const child = spawn('sleep', ['30'], { stdio: 'ignore' });
    await once(child, 'spawn');
    let killedAt = 0n;
    const fired = new Promise((resolve) => {
      const unsubscribe = addon.observeExit(child.pid, () => {
        delays.push(Number(process.hrtime.bigint() - killedAt) / 1e6);
        unsubscribe();
        resolve();
      });
    });
    killedAt = process.hrtime.bigint();
    child.kill('SIGKILL');
    await Promise.all([fired, once(child, 'exit')]);
  }
  delays.sort((a, b) => a - b);
  console.log(`exit to callback over ${rounds} kills:      median ${quantile(delays, 0.5).toFixed(3)} ms,` +
    ` p95 ${quantile(delays, 0.95).toFixed(3)} ms, max ${delays[delays.length - 1].toFixed(3)} ms`);
}

async function main() {
  const window = addon.testing.addWindow(800, false);
  perCall('setSpacing', 200000, () => addon.setSpacing(window, 12, 2));
  const unknown = Buffer.alloc(8);
  perCall('setSpacing (unknown handle)', 200000, () => addon.setSpacing(unknown, 12, 2));

  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mirl-addon-bench-'));
  const program = path.join(tmp, 'fseventsd');
  fs.copyFileSync('/bin/sleep', program);
  fs.chmodSync(program, 0o755);
  const daemon = spawn(program, ['60'], { stdio: 'ignore' });
  await once(daemon, 'spawn');
  perCall('daemonStart (fseventsd)', 20000, () => addon.daemonStart(daemon.pid));
  perCall('daemonStart (another process)', 20000, () => addon.daemonStart(process.pid));
  perCall('observeExit + unsubscribe', 2000, () => addon.observeExit(daemon.pid, () => {})());
  daemon.kill('SIGKILL');
  await once(daemon, 'exit');
  fs.rmSync(tmp, { recursive: true, force: true });

  await exitLatency(50);
}

main();
