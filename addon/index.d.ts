// desktop-addon: window buttons and process watching for the Mirl desktop app.

/**
 * Lays out a window's close, minimise and zoom buttons `inset` points from the leading edge,
 * each gap `squeeze` points narrower than the system's (never below 1). `handle` is the 8-byte
 * buffer holding the window's content-view address; anything unexpected is ignored.
 */
export function setSpacing(handle: Buffer, inset: number, squeeze: number): void;

/**
 * Calls `callback` once when process `pid` exits. The returned function stops watching; until
 * it is called (or collected) the watch keeps Node's event loop alive.
 */
export function observeExit(pid: number, callback: () => void): () => void;

/**
 * The start time of the process `pid` when it is named exactly fseventsd, in milliseconds since
 * the epoch (to the microsecond); null for any other process or none. Throws a TypeError when
 * `pid` is not a positive process id.
 */
export function daemonStart(pid: number): number | null;
