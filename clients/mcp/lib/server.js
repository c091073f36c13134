// The MCP server: lists one tool per helper method and forwards each call to the one helper
// process, through the Node client.
'use strict';
const {Server} = require('@modelcontextprotocol/sdk/server/index.js');
const {
  CallToolRequestSchema, ElicitResultSchema, ErrorCode, ListToolsRequestSchema, McpError,
} = require('@modelcontextprotocol/sdk/types.js');
const {buildTools, namings} = require('./tools.js');
const {ToolCall, CallCancelled} = require('./tool-call.js');
const {version} = require('../package.json');

// Whether the client can put a form question to the person (an empty elicitation capability
// is the form kind, as clients declared it before there were others).
function canElicitForms(capabilities) {
  const elicitation = capabilities?.elicitation;
  if (!elicitation) return false;
  return elicitation.form !== undefined || elicitation.url === undefined;
}

// How long the person has to answer a question before it counts as unanswered (the SDK's own
// default, a minute, is short for reading what a delete would remove).
const personTimeoutMs = 10 * 60 * 1000;

// `helperProcess`: a HelperProcess; `naming`: 'underscores' or 'dotted'.
function createServer({helperProcess, naming = 'underscores'}) {
  const nameOf = namings[naming];
  if (!nameOf) throw new Error(`unknown tool naming ${naming}: use ${Object.keys(namings).join(' or ')}`);
  const server = new Server(
    {name: 'mirl-mac-helper', version},
    {
      capabilities: {tools: {}, logging: {}},
      instructions: 'Tools over the person\'s calendars, reminders, contacts, location, files and ' +
        'pictures. A result with needs_confirmation is a question for the person: call again with ' +
        `confirmed: true only after they said yes. An os_permission error is fixed by ${nameOf('permissions.request')}.`,
    },
  );
  const lists = new Map();  // by whether the client can ask the person
  const toolsFor = (askPerson) => {
    if (!lists.has(askPerson)) lists.set(askPerson, buildTools({naming, askPerson}));
    return lists.get(askPerson);
  };
  const askPersonNow = () => canElicitForms(server.getClientCapabilities());
  const log = (level, data) => server.sendLoggingMessage({level, logger: 'mirl-mcp', data}).catch(() => {});

  server.setRequestHandler(ListToolsRequestSchema, () => ({
    tools: toolsFor(askPersonNow()).map((tool) => tool.definition),
  }));

  server.setRequestHandler(CallToolRequestSchema, async (request, extra) => {
    const askPerson = askPersonNow();
    const tool = toolsFor(askPerson).find((one) => one.definition.name === request.params.name);
    if (!tool) throw new McpError(ErrorCode.InvalidParams, `mirl-mac-helper has no tool ${request.params.name}`);
    const progressToken = request.params._meta?.progressToken;
    const call = new ToolCall({
      method: tool.method,
      helper: helperProcess.current,
      signal: extra.signal,
      nameOf,
      askPerson: askPerson
        ? (question, signal) => server.request({method: 'elicitation/create', params: question}, ElicitResultSchema,
          {signal, timeout: personTimeoutMs})
          .catch((error) => {
            if (signal?.aborted) throw error;
            log('warning', `${tool.method}: the client could not ask the person (${error.message}); the question goes back as the result`);
            return undefined;
          })
        : undefined,
      progress: progressToken === undefined ? undefined : (progress, total) => extra.sendNotification({
        method: 'notifications/progress',
        params: {progressToken, progress, total, message: `page ${progress} of ${total}`},
      }).catch(() => {}),
    });
    try {
      return await call.run(request.params.arguments ?? {});
    } catch (error) {
      if (error instanceof CallCancelled) {
        log('info', `${tool.method}: cancelled by the client; no longer waiting on the helper`);
      }
      throw error;
    }
  });

  return server;
}

module.exports = {createServer, canElicitForms};
