'use strict';
// Round trips one at a time: the Node client straight to the helper, then the SDK's client to
// mirl-mcp over stdio (which forwards to its own helper), each on the same data root: every
// group granted and 20 events in the listed fortnight.
const {createRequire} = require('node:module');
const path = require('node:path');
const top = path.resolve(__dirname, '../..');
// The SDK as the server's package installed it.
const fromServer = createRequire(path.join(top, 'clients/mcp/package.json'));
const {Client} = fromServer('@modelcontextprotocol/sdk/client/index.js');
const {StdioClientTransport} = fromServer('@modelcontextprotocol/sdk/client/stdio.js');
const {MirlHelper} = require(path.join(top, 'clients/node/lib/index.js'));
const {makeDataRoot} = require(path.join(top, 'tests/schema/fixture.js'));

const binary = path.resolve(process.argv[2]);
const rounds = 2000;
const warmUp = 200;
const listParams = {start: '2027-02-01', end: '2027-02-14', limit: 50};

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

async function timeCalls(label, call) {
  for (let i = 0; i < warmUp; i++) await call();
  const samples = [];
  for (let i = 0; i < rounds; i++) {
    const start = process.hrtime.bigint();
    await call();
    samples.push(Number(process.hrtime.bigint() - start) / 1000);
  }
  samples.sort((a, b) => a - b);
  const mean = samples.reduce((sum, value) => sum + value, 0) / samples.length;
  console.log(`${label.padEnd(48)} median ${quantile(samples, 0.5).toFixed(0).padStart(5)} µs  ` +
              `p95 ${quantile(samples, 0.95).toFixed(0).padStart(5)} µs  mean ${mean.toFixed(0).padStart(5)} µs`);
  return quantile(samples, 0.5);
}

async function main() {
  const fixture = makeDataRoot();
  try {
    const helper = MirlHelper.spawn({binary, env: fixture.env});
    for (let day = 1; day <= 20; day++) {
      const start = `2027-02-${String(Math.min(day, 14)).padStart(2, '0')}T${String(8 + (day % 10)).padStart(2, '0')}:00`;
      await helper.call('calendar.events.create', {title: `Meeting ${day}`, start});
    }
    // The helper keeps its parsed privacy file only once the file is a second old.
    await new Promise((resolve) => setTimeout(resolve, 1100));
    const alone = {
      status: await timeCalls('permissions.status, helper alone', () => helper.call('permissions.status')),
      list: await timeCalls('calendar.events.list (20 events), helper alone', () => helper.call('calendar.events.list', listParams)),
    };
    await helper.close();

    const transport = new StdioClientTransport({
      command: process.execPath,
      args: [path.join(top, 'clients/mcp/bin/mirl-mcp.js'), '--helper', binary],
      env: {...process.env, ...fixture.env},
      stderr: 'inherit',
    });
    const client = new Client({name: 'mcp-bench', version: '1.0.0'});
    await client.connect(transport);
    await client.listTools();  // the client keeps the output schemas it validates against
    const through = {
      status: await timeCalls('permissions.status, tools/call through mirl-mcp',
        () => client.callTool({name: 'permissions_status', arguments: {}})),
      list: await timeCalls('calendar.events.list (20 events), tools/call',
        () => client.callTool({name: 'calendar_events_list', arguments: listParams})),
    };
    await client.close();
    for (const key of ['status', 'list']) {
      console.log(`${key === 'status' ? 'permissions.status' : 'calendar.events.list'}: the server adds ` +
                  `${(through[key] - alone[key]).toFixed(0)} µs at the median (${(through[key] / alone[key]).toFixed(1)}×)`);
    }
  } finally {
    fixture.remove();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
