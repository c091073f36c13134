// Plays the request table through one helper, one request at a time, with every request's
// keys read reported (MIRL_PARAMS_TRACE=1); returns the exchanges and the keys read per method.
'use strict';
const {MirlHelper, HelperError} = require('../../clients/node/lib/index.js');
const {whitePng} = require('./fixture.js');

async function playTable(table, fixture, {binary} = {}) {
  const helper = MirlHelper.spawn({binary, env: {...fixture.env, MIRL_PARAMS_TRACE: '1'}});
  const keysRead = new Map();
  helper.on('stderr', (line) => {
    const prefix = 'mirl-mac-helper: params read: ';
    if (!line.startsWith(prefix)) return;
    const {method, keys} = JSON.parse(line.slice(prefix.length));
    if (!keysRead.has(method)) keysRead.set(method, new Set());
    for (const key of keys) keysRead.get(method).add(key);
  });
  const results = {};
  const exchanges = [];
  const paths = {...fixture, png: whitePng(48, 16)};
  for (const step of table) {
    const params = typeof step.params === 'function' ? step.params(results, paths) : (step.params ?? {});
    let reply;
    try {
      reply = {ok: true, result: await helper.call(step.method, params)};
      if (step.name) results[step.name] = reply.result;
    } catch (error) {
      if (!(error instanceof HelperError)) throw error;
      reply = {ok: false, error: {code: error.code, message: error.message, ...(error.details !== undefined && {details: error.details})}};
    }
    exchanges.push({method: step.method, params, invalid: step.invalid === true, reply});
  }
  const exit = await helper.close();
  return {exchanges, keysRead, exit};
}

module.exports = {playTable};
