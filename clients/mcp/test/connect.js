// Starts the real server (bin/mirl-mcp.js) over stdio with the SDK's own client, on a data root
// of its own, and collects what the server sends besides replies.
'use strict';
const path = require('node:path');
const {Client} = require('@modelcontextprotocol/sdk/client/index.js');
const {StdioClientTransport} = require('@modelcontextprotocol/sdk/client/stdio.js');
const {ElicitRequestSchema, LoggingMessageNotificationSchema} = require('@modelcontextprotocol/sdk/types.js');

const top = path.resolve(__dirname, '../../..');
const bin = path.resolve(__dirname, '../bin/mirl-mcp.js');
const helperBinary = process.env.MIRL_HELPER_BINARY || path.join(top, 'build/helper/mirl-mac-helper');

// `answer(request)`: the person's answer to each elicitation (a client that can ask); without
// it the client declares no elicitation. `args`: more arguments for mirl-mcp.
async function connect(fixture, {answer, args = []} = {}) {
  const transport = new StdioClientTransport({
    command: process.execPath,
    args: [bin, '--helper', helperBinary, ...args],
    env: {...process.env, ...fixture.env},
    stderr: 'pipe',
  });
  const client = new Client({name: 'mirl-mcp-test', version: '1.0.0'},
    {capabilities: answer ? {elicitation: {form: {}}} : {}});
  // Every message from the server, in the order it came, before the SDK hands it on (the SDK's
  // client runs notification handlers a turn later than it settles replies, so a progress
  // notification read together with its reply would reach `onprogress` too late).
  const wire = [];
  transport.onmessage = (message) => wire.push(message);
  const asked = [];
  const logs = [];
  const logWaiters = [];
  if (answer) {
    client.setRequestHandler(ElicitRequestSchema, async (request) => {
      asked.push(request.params);
      return answer(request.params);
    });
  }
  client.setNotificationHandler(LoggingMessageNotificationSchema, (notification) => {
    logs.push(notification.params);
    for (const waiter of logWaiters.splice(0)) waiter();
  });
  await client.connect(transport);
  // Resolves with the first log message whose data holds `text`, waiting for it if need be.
  const logged = async (text) => {
    for (;;) {
      const found = logs.find((entry) => String(entry.data).includes(text));
      if (found) return found;
      await new Promise((resolve) => logWaiters.push(resolve));
    }
  };
  return {client, transport, wire, asked, logs, logged, close: () => client.close()};
}

module.exports = {connect, helperBinary};
