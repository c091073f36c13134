#!/usr/bin/env node
// mirl-mcp: the MCP server over stdio. Starts one mirl-mac-helper and offers its methods as tools.
'use strict';
const path = require('node:path');
const {parseArgs} = require('node:util');
const {StdioServerTransport} = require('@modelcontextprotocol/sdk/server/stdio.js');
const {createServer} = require('../lib/server.js');
const {findHelper} = require('../lib/helper-binary.js');
const {HelperProcess} = require('../lib/helper-process.js');

const usage = `usage: mirl-mcp [--helper PATH] [--data-home DIR] [--tool-names underscores|dotted]

  --helper PATH       the mirl-mac-helper to start (default: $MIRL_HELPER_BINARY, the build
                      tree's build/helper/mirl-mac-helper, or mirl-mac-helper on PATH)
  --data-home DIR     XDG_DATA_HOME for the helper: its data root is DIR/mirl (default: the
                      server's own environment, passed through)
  --tool-names KIND   underscores (calendar_events_list, the default) or dotted
                      (calendar.events.list), for clients that allow dots in tool names
`;

function options() {
  try {
    const {values} = parseArgs({options: {
      'helper': {type: 'string'},
      'data-home': {type: 'string'},
      'tool-names': {type: 'string', default: 'underscores'},
      'help': {type: 'boolean'},
    }});
    return values;
  } catch (error) {
    process.stderr.write(`mirl-mcp: ${error.message}\n${usage}`);
    process.exit(2);
  }
}

async function main() {
  const values = options();
  if (values.help) {
    process.stdout.write(usage);
    return;
  }
  let binary;
  try {
    binary = findHelper({given: values.helper});
  } catch (error) {
    process.stderr.write(`mirl-mcp: ${error.message}\n`);
    process.exit(2);
  }
  const env = values['data-home'] === undefined ? undefined : {XDG_DATA_HOME: path.resolve(values['data-home'])};
  const helperProcess = new HelperProcess({binary, env});
  // Standard output carries the protocol alone; the helper's diagnostics go to standard error.
  helperProcess.onStderr((line) => process.stderr.write(`${line}\n`));
  let server;
  try {
    server = createServer({helperProcess, naming: values['tool-names']});
  } catch (error) {
    process.stderr.write(`mirl-mcp: ${error.message}\n${usage}`);
    process.exit(2);
  }
  const transport = new StdioServerTransport();
  let closing = false;
  const shutDown = async () => {
    if (closing) return;
    closing = true;
    await helperProcess.close();
    process.exit(0);
  };
  server.onclose = shutDown;
  process.stdin.on('end', shutDown);
  await server.connect(transport);
}

main().catch((error) => {
  process.stderr.write(`mirl-mcp: ${error.stack ?? error}\n`);
  process.exit(1);
});
