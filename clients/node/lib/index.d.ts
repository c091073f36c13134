// Types of the mirl-mac-helper client; the method types come from schema/ (methods.d.ts).
import {EventEmitter} from 'node:events';
import {Readable, Writable} from 'node:stream';
import {ChildProcess} from 'node:child_process';
import type {ErrorCode, MethodConfirmations, MethodName, MethodParams, MethodResults} from './methods';

export * from './methods';

/** A reply with "ok": false. */
export declare class HelperError<M extends string = MethodName> extends Error {
  readonly method: M;
  readonly code: ErrorCode;
  /** needs_confirmation: what the change would do; os_permission: {settingsUrl}. */
  readonly details?: unknown;
  /** Set by callWithPermission when asking did not grant access. */
  permission?: MethodResults['permissions.request'];
}

/** No reply came within the call's time limit. */
export declare class HelperTimeoutError extends Error {
  readonly method: string;
  readonly timeoutMs: number;
}

/** A reply that does not keep to the schema (with validateReplies only). */
export declare class HelperSchemaError extends Error {
  readonly method: string;
  readonly reply: unknown;
  /** ajv's errors. */
  readonly errors: unknown[];
}

/** The helper ended before replying. */
export declare class HelperExitedError extends Error {
  readonly method: string;
  readonly exitCode: number | null;
  readonly signal: NodeJS.Signals | null;
  /** The last diagnostics it wrote on standard error. */
  readonly stderr: string;
}

export interface CallOptions {
  /** Milliseconds to wait for the reply (default per method, else the client's). */
  timeoutMs?: number;
}

export interface SpawnOptions {
  /** The program (default $MIRL_HELPER_BINARY, else build/helper/mirl-mac-helper). */
  binary?: string;
  args?: string[];
  /** Added to this process's environment. */
  env?: Record<string, string>;
  cwd?: string;
  /** The default time limit of a call (30 s). */
  timeoutMs?: number;
  /** Check every reply against schema/ (needs ajv): for development and tests. */
  validateReplies?: boolean;
}

export interface AttachOptions {
  input: Writable;
  output: Readable;
  child?: ChildProcess;
  timeoutMs?: number;
  validateReplies?: boolean;
}

/** The question of a needs_confirmation answer. */
export interface ConfirmationQuestion<M extends MethodName> {
  method: M;
  /** The question to put to the person. */
  question: string;
  details: M extends keyof MethodConfirmations ? MethodConfirmations[M] : unknown;
}

export interface Declined<M extends MethodName> {
  declined: true;
  question: string;
  details: ConfirmationQuestion<M>['details'];
}

export interface PermissionQuestion {
  method: MethodName;
  kind: 'calendar' | 'reminders' | 'contacts' | 'location';
  message: string;
  details: {settingsUrl: string};
}

/** Methods whose result holds pages: next_cursor, has_more. */
export type PagedMethod = 'calendar.events.list' | 'reminders.items.list';
type RowKey<M extends PagedMethod> = M extends 'calendar.events.list' ? 'events' : 'reminders';
type Row<M extends PagedMethod> = M extends 'calendar.events.list' ? MethodResults['calendar.events.list']['events'][number] : MethodResults['reminders.items.list']['reminders'][number];

export declare class MirlHelper extends EventEmitter {
  constructor(options: AttachOptions);
  /** Starts the helper as a child process. */
  static spawn(options?: SpawnOptions): MirlHelper;

  /** One request; resolves with its result. */
  call<M extends MethodName>(method: M, params?: MethodParams[M], options?: CallOptions): Promise<MethodResults[M]>;

  /** Every page of a listing, following next_cursor. */
  pages<M extends PagedMethod>(method: M, params?: MethodParams[M], options?: CallOptions): AsyncGenerator<MethodResults[M]>;
  /** Every row of every page of a listing. */
  rows<M extends PagedMethod>(method: M, key: RowKey<M>, params?: MethodParams[M], options?: CallOptions): AsyncGenerator<Row<M>>;

  /** The confirmation round: asks `confirm`, and repeats with confirmed: true when it agrees. */
  callConfirmed<M extends MethodName>(
    method: M, params: MethodParams[M],
    confirm: (question: ConfirmationQuestion<M>) => boolean | Promise<boolean>,
    options?: CallOptions): Promise<MethodResults[M] | Declined<M>>;

  /** The permission round: on os_permission, permissions.request and one more try. */
  callWithPermission<M extends MethodName>(
    method: M, params?: MethodParams[M],
    options?: CallOptions & {ask?: (question: PermissionQuestion) => boolean | Promise<boolean>}): Promise<MethodResults[M]>;

  /** Ends the helper's input; resolves once it has exited. */
  close(): Promise<{code: number | null; signal: NodeJS.Signals | null}>;

  on(event: 'stderr', listener: (line: string) => void): this;
  on(event: 'protocolError', listener: (line: string) => void): this;
  on(event: 'exit', listener: (exit: {code: number | null; signal: NodeJS.Signals | null}) => void): this;
  on(event: string, listener: (...args: any[]) => void): this;
}

export declare function permissionKindOf(method: string): PermissionQuestion['kind'] | undefined;
