// A client for mirl-mac-helper: it starts the program (or speaks over streams it is given),
// frames requests and replies as JSON lines, pairs them by id, times calls out, and rejects
// every pending call when the program exits. Helpers cover paging, the confirmation round and
// the permission round.
'use strict';
const {spawn} = require('node:child_process');
const {EventEmitter} = require('node:events');
const path = require('node:path');
const readline = require('node:readline');

// A reply with "ok": false. `code` is one of the helper's error codes; `details` is what the
// helper attached (the question's particulars for needs_confirmation, `settingsUrl` for
// os_permission).
class HelperError extends Error {
  constructor(method, error) {
    super(error.message);
    this.name = 'HelperError';
    this.method = method;
    this.code = error.code;
    if (error.details !== undefined) this.details = error.details;
  }
}

// No reply came within the call's time limit (a line the helper cannot read gets none).
class HelperTimeoutError extends Error {
  constructor(method, timeoutMs) {
    super(`${method}: no reply within ${timeoutMs} ms`);
    this.name = 'HelperTimeoutError';
    this.method = method;
    this.timeoutMs = timeoutMs;
  }
}

// A reply that does not keep to the schema (only with the validateReplies option).
class HelperSchemaError extends Error {
  constructor(method, reply, errors) {
    super(`${method}: the reply does not keep to the schema: ${JSON.stringify(errors)}`);
    this.name = 'HelperSchemaError';
    this.method = method;
    this.reply = reply;
    this.errors = errors;
  }
}

// The program ended, or its streams closed, before replying.
class HelperExitedError extends Error {
  constructor(method, exit, stderr) {
    const how = exit.signal ? `signal ${exit.signal}` : `status ${exit.code}`;
    super(`${method}: mirl-mac-helper ended (${how}) before replying` +
          (stderr ? `; its last diagnostics:\n${stderr}` : ''));
    this.name = 'HelperExitedError';
    this.method = method;
    this.exitCode = exit.code;
    this.signal = exit.signal;
    this.stderr = stderr;
  }
}

// Calls that may wait on the person or on slow work get more time by default.
const defaultTimeouts = {
  'location.get': 30000,
  'location.geocode': 20000,
  'owner.verify': 300000,
  'permissions.request': 120000,
  'vision.ocr': 300000,
};

// Which permission a method's group needs, for the permission round.
function permissionKindOf(method) {
  const group = method.split('.')[0];
  return ['calendar', 'reminders', 'contacts', 'location'].includes(group) ? group : undefined;
}

const stderrKept = 16384;

class MirlHelper extends EventEmitter {
  // Speaks over `input` (the helper's standard input) and `output` (its standard output).
  // Options: `timeoutMs` (default for every call, 30 s), `child` (a ChildProcess to watch),
  // `validateReplies` (check every reply against schema/ with ajv, for development and tests:
  // a reply that does not keep to it rejects with HelperSchemaError).
  constructor({input, output, child, timeoutMs = 30000, validateReplies = false} = {}) {
    super();
    this.validators = validateReplies ? require('./schema.js').makeValidators() : undefined;
    this.input = input;
    this.timeoutMs = timeoutMs;
    this.child = child;
    this.nextId = 1;
    this.pending = new Map();
    this.stderrTail = '';
    this.exit = undefined;
    this.outputClosed = false;
    this.childExit = undefined;
    const lines = readline.createInterface({input: output, crlfDelay: Infinity});
    lines.on('line', (line) => this.#onLine(line));
    lines.on('close', () => {
      this.outputClosed = true;
      this.#ended();
    });
    if (child) {
      child.on('exit', (code, signal) => {
        this.childExit = {code, signal};
        this.#ended();
      });
      child.on('error', (error) => {
        // The program could not be started: there is no exit to wait for.
        this.childExit = {code: null, signal: null, error};
        this.stderrTail += `${error.message}\n`;
        this.#ended();
      });
      if (child.stderr) {
        const errLines = readline.createInterface({input: child.stderr, crlfDelay: Infinity});
        errLines.on('line', (line) => {
          this.stderrTail = (this.stderrTail + line + '\n').slice(-stderrKept);
          this.emit('stderr', line);
        });
      }
    }
    input.on('error', () => {});  // a closed pipe shows as the exit of the child
  }

  // Starts the helper. `binary` defaults to $MIRL_HELPER_BINARY, else the build tree's.
  static spawn({binary, args = [], env, cwd, timeoutMs, validateReplies} = {}) {
    const program = binary || process.env.MIRL_HELPER_BINARY ||
        path.resolve(__dirname, '../../../build/helper/mirl-mac-helper');
    const child = spawn(program, args, {
      cwd, env: env ? {...process.env, ...env} : process.env, stdio: ['pipe', 'pipe', 'pipe'],
    });
    return new MirlHelper({input: child.stdin, output: child.stdout, child, timeoutMs, validateReplies});
  }

  // Sends one request; resolves with its result, rejects with HelperError, HelperTimeoutError
  // or HelperExitedError. Options: `timeoutMs`.
  call(method, params = {}, {timeoutMs} = {}) {
    if (this.exit) {
      return Promise.reject(new HelperExitedError(method, this.exit, this.stderrTail));
    }
    const id = this.nextId++;
    const limit = timeoutMs ?? defaultTimeouts[method] ?? this.timeoutMs;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new HelperTimeoutError(method, limit));
      }, limit);
      this.pending.set(id, {method, resolve, reject, timer});
      this.input.write(JSON.stringify({id, method, params}) + '\n');
    });
  }

  // Every page of a paged listing, in order: each yielded value is one page's result. The
  // helper's `next_cursor` (text) becomes the next request's `offset` (a number).
  async *pages(method, params = {}, options) {
    let request = {...params};
    for (;;) {
      const page = await this.call(method, request, options);
      yield page;
      if (!page || page.has_more !== true || page.next_cursor === undefined) return;
      request = {...request, offset: Number(page.next_cursor)};
    }
  }

  // Every row under `key` of every page (`events`, `reminders`, `contacts`).
  async *rows(method, key, params = {}, options) {
    for await (const page of this.pages(method, params, options)) yield* page[key] ?? [];
  }

  // The confirmation round: when the helper answers needs_confirmation, `confirm` gets the
  // question and its details; answering true repeats the request with `confirmed: true`.
  // Resolves with the result, or with {declined: true, question, details} when declined.
  async callConfirmed(method, params, confirm, options) {
    try {
      return await this.call(method, params, options);
    } catch (error) {
      if (!(error instanceof HelperError) || error.code !== 'needs_confirmation') throw error;
      const question = {method, question: error.message, details: error.details};
      if (!(await confirm(question))) return {declined: true, question: error.message, details: error.details};
      return this.call(method, {...params, confirmed: true}, options);
    }
  }

  // The permission round: when the helper answers os_permission for a method of the calendar,
  // reminders, contacts or location group, `ask` (optional) decides whether to ask macOS; then
  // permissions.request runs, and once access is granted the request runs once more. Other
  // outcomes reject with the original error, `permission` holding the request's answer.
  async callWithPermission(method, params, {ask, ...options} = {}) {
    try {
      return await this.call(method, params, options);
    } catch (error) {
      const kind = permissionKindOf(method);
      if (!(error instanceof HelperError) || error.code !== 'os_permission' || !kind) throw error;
      if (ask && !(await ask({method, kind, message: error.message, details: error.details}))) throw error;
      const permission = await this.call('permissions.request', {kind});
      if (permission.status !== 'granted' && permission.status !== 'write_only') {
        error.permission = permission;
        throw error;
      }
      return this.call(method, params, options);
    }
  }

  // Ends the helper's input; resolves with its exit once every reply is in.
  close() {
    if (!this.exit) this.input.end();
    if (this.exit) return Promise.resolve(this.exit);
    return new Promise((resolve) => this.once('exit', resolve));
  }

  #onLine(line) {
    let reply;
    try {
      reply = JSON.parse(line);
    } catch {
      this.emit('protocolError', line);
      return;
    }
    const waiting = this.pending.get(reply.id);
    if (!waiting) {
      this.emit('protocolError', line);  // timed out already, or an id never sent
      return;
    }
    this.pending.delete(reply.id);
    clearTimeout(waiting.timer);
    const schemaErrors = this.validators && this.#schemaErrors(waiting.method, reply);
    if (schemaErrors) waiting.reject(new HelperSchemaError(waiting.method, reply, schemaErrors));
    else if (reply.ok === true) waiting.resolve(reply.result);
    else waiting.reject(new HelperError(waiting.method, reply.error ?? {code: 'execution_failed', message: line}));
  }

  // What is wrong with a reply by the schema, or undefined when nothing is.
  #schemaErrors(method, reply) {
    const {validators} = this;
    if (!validators.reply(reply)) return validators.reply.errors;
    const own = validators.validatorsFor(method);
    if (!own) return undefined;  // a method the schema does not know answers unknown_action
    if (reply.ok) return own.result(reply.result) ? undefined : own.result.errors;
    if (reply.error.code === 'needs_confirmation' && own.confirmation && !own.confirmation(reply.error.details)) {
      return own.confirmation.errors;
    }
    return undefined;
  }

  // Settles every pending call once standard output has closed (so every reply written is in)
  // and the process has ended (so its status is known).
  #ended() {
    if (this.exit || !this.outputClosed || (this.child && !this.childExit)) return;
    this.exit = this.childExit ?? {code: null, signal: null};
    for (const [id, waiting] of this.pending) {
      clearTimeout(waiting.timer);
      waiting.reject(new HelperExitedError(waiting.method, this.exit, this.stderrTail));
      this.pending.delete(id);
    }
    this.emit('exit', this.exit);
  }
}

module.exports = {MirlHelper, HelperError, HelperTimeoutError, HelperExitedError, HelperSchemaError, permissionKindOf};
