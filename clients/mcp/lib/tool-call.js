// One tools/call: the request forwarded to the helper, its reply turned into a tool result, the
// confirmation round (the person asked through the client, or the question handed back), every
// page of a PDF with progress, and cancellation.
'use strict';
const {HelperError, HelperTimeoutError, HelperExitedError, permissionKindOf} = require('../../node/lib/index.js');

// Thrown when the client cancelled the call: the server stops waiting and sends nothing.
class CallCancelled extends Error {
  constructor(method) {
    super(`${method}: cancelled by the client`);
    this.name = 'CallCancelled';
  }
}

// Resolves or rejects as `promise` does, or rejects with CallCancelled as soon as `signal` aborts.
function unlessCancelled(promise, signal, method) {
  if (!signal) return promise;
  if (signal.aborted) return Promise.reject(new CallCancelled(method));
  return new Promise((resolve, reject) => {
    const onAbort = () => reject(new CallCancelled(method));
    signal.addEventListener('abort', onAbort, {once: true});
    promise.then(resolve, reject).finally(() => signal.removeEventListener('abort', onAbort));
  });
}

function success(value) {
  return {content: [{type: 'text', text: JSON.stringify(value)}], structuredContent: value};
}

// An error reply as a tool result: the helper's code and message, its details, and for a
// missing permission the call that asks for it.
function failure(code, message, details, {method, nameOf}) {
  let text = `${code}: ${message}`;
  if (details !== undefined) text += `\ndetails: ${JSON.stringify(details)}`;
  const kind = code === 'os_permission' && permissionKindOf(method);
  if (kind) text += `\nTo ask the person for access, call ${nameOf('permissions.request')} with {"kind": "${kind}"}.`;
  return {isError: true, content: [{type: 'text', text}]};
}

function failureOf(error, context) {
  if (error instanceof HelperError) return failure(error.code, error.message, error.details, context);
  if (error instanceof HelperTimeoutError) return failure('timeout', error.message, undefined, context);
  if (error instanceof HelperExitedError) return failure('execution_failed', error.message, undefined, context);
  throw error;
}

// The question put to the person through the client: one yes/no field.
function elicitation(question, details) {
  return {
    message: `${question}\n\n${JSON.stringify(details, null, 2)}`,
    requestedSchema: {
      type: 'object',
      properties: {confirm: {type: 'boolean', title: '确认', description: question, default: false}},
      required: ['confirm'],
    },
  };
}

class ToolCall {
  // `helper`: a MirlHelper; `askPerson(request, signal)`: resolves with the client's elicitation
  // answer, or undefined when the client cannot ask; `progress(progress, total)`: reports
  // progress when the client asked for it (resolves once sent, so that it comes before the
  // result); `signal`: aborts on cancellation; `nameOf`: the tool name of a method.
  constructor({method, helper, askPerson, progress, signal, nameOf}) {
    Object.assign(this, {method, helper, askPerson, progress, signal, nameOf});
  }

  async run(args) {
    const params = {...args};
    // Only the person's own yes confirms when the client can ask them.
    if (this.askPerson) delete params.confirmed;
    const allPages = this.method === 'vision.ocr' && params.all_pages === true;
    if (this.method === 'vision.ocr') delete params.all_pages;  // the server's own argument
    try {
      if (allPages) return success(await this.#allPages(params));
      return await this.#confirmed(params);
    } catch (error) {
      return failureOf(error, this);
    }
  }

  #call(params) {
    return unlessCancelled(this.helper.call(this.method, params), this.signal, this.method);
  }

  async #confirmed(params) {
    try {
      return success(await this.#call(params));
    } catch (error) {
      if (!(error instanceof HelperError) || error.code !== 'needs_confirmation') throw error;
      const question = {question: error.message, details: error.details ?? {}};
      if (!this.askPerson) return success({needs_confirmation: true, ...question});
      const answer = await unlessCancelled(this.askPerson(elicitation(question.question, question.details), this.signal),
        this.signal, this.method);
      if (answer === undefined) return success({needs_confirmation: true, ...question});
      if (answer.action !== 'accept' || answer.content?.confirm !== true) return success({declined: true, ...question});
      return success(await this.#call({...params, confirmed: true}));
    }
  }

  // Page 1 tells how many pages the PDF has; the others follow one by one. A picture has one.
  async #allPages(params) {
    const first = await this.#call({...params, page: 1});
    const total = first.pageCount ?? 1;
    await this.progress?.(1, total);
    if (first.pageCount === undefined) return first;
    const pages = [first];
    for (let page = 2; page <= total; page++) {
      pages.push(await this.#call({...params, page}));
      await this.progress?.(page, total);
    }
    return {text: pages.map((one) => one.text).join('\f'), pageCount: total, pages};
  }
}

module.exports = {ToolCall, CallCancelled};
