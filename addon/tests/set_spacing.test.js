'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withHooks } = require('./load.js');

const addon = withHooks();
const { addWindow, setButton, buttons, removeWindow } = addon.testing;

// x of [close, minimise, zoom]
const xs = (handle) => {
  const b = buttons(handle);
  return [b.close.x, b.minimise.x, b.zoom.x];
};

// A new window's title bar: 14-point buttons, gaps of 6, 7 points in from the leading edge.
const ltr = () => addWindow(400, false);
const rtl = () => addWindow(400, true);

test('bad arguments change nothing and return undefined', async (t) => {
  const cases = {
    'a 4-byte buffer': (h) => [h.subarray(0, 4), 10, 2],
    'a 9-byte buffer': (h) => [Buffer.concat([h, Buffer.alloc(1)]), 10, 2],
    'two arguments': (h) => [h, 10],
    'four arguments': (h) => [h, 10, 2, 0],
    'a string squeeze': (h) => [h, 10, '2'],
    'a string inset': (h) => [h, '10', 2],
    'a handle that is not a buffer': () => [123, 10, 2],
    'a NaN squeeze': (h) => [h, 10, NaN],
    'an infinite inset': (h) => [h, Infinity, 2],
  };
  for (const [name, args] of Object.entries(cases)) {
    await t.test(name, () => {
      const handle = ltr();
      const before = buttons(handle);
      assert.equal(addon.setSpacing(...args(handle)), undefined);
      assert.deepEqual(buttons(handle), before);  // no move, and no original gap stored
    });
  }
});

test('a handle the registry does not know is ignored', () => {
  const handle = ltr();
  const unknown = Buffer.from(handle);
  unknown.writeBigUInt64LE(unknown.readBigUInt64LE() + 8n);
  assert.equal(addon.setSpacing(unknown, 10, 2), undefined);
  assert.equal(addon.setSpacing(Buffer.alloc(8), 10, 2), undefined);
  assert.equal(addon.setSpacing(Buffer.alloc(8, 0xff), 10, 2), undefined);
  assert.deepEqual(xs(handle), [7, 27, 47]);

  const gone = ltr();
  assert.equal(removeWindow(gone), true);
  assert.equal(addon.setSpacing(gone, 10, 2), undefined);
  assert.equal(removeWindow(gone), false);
});

test('left-to-right layouts follow the inset and the squeezed gaps', async (t) => {
  // [inset, squeeze, expected x of close, minimise, zoom]; G = 6, widths 14.
  const cases = [
    [10, 0, [10, 30, 50]],       // system spacing, only the inset applied
    [10, -4, [10, 30, 50]],      // a negative squeeze is no squeeze
    [10, 2, [12, 30, 48]],       // gaps of 4; the middle button stays put
    [10, 5, [15, 30, 45]],       // exactly G - 1: gaps of 1
    [10, 50, [15, 30, 45]],      // above G - 1: still gaps of 1
    [10, Infinity, [15, 30, 45]],
    [10, -Infinity, [10, 30, 50]],
    [0, 2.5, [2.5, 20, 37.5]],
  ];
  for (const [inset, squeeze, expected] of cases) {
    await t.test(`inset ${inset}, squeeze ${squeeze}`, () => {
      const handle = ltr();
      assert.equal(addon.setSpacing(handle, inset, squeeze), undefined);
      assert.deepEqual(xs(handle), expected);
      assert.equal(buttons(handle).minimise.originalGap, 6);
      assert.equal(buttons(handle).close.y, 3);  // only the origin's x moves
    });
  }
});

test('right-to-left layouts start from the trailing edge', async (t) => {
  // Close is rightmost. start = 400 - inset - (2 * 6 + 3 * 14) + H, laid out zoom first.
  const cases = [
    [10, 0, { zoom: 336, minimise: 356, close: 376 }],
    [10, 2, { zoom: 338, minimise: 356, close: 374 }],
    [12, 9, { zoom: 339, minimise: 354, close: 369 }],
    [12, Infinity, { zoom: 339, minimise: 354, close: 369 }],
  ];
  for (const [inset, squeeze, expected] of cases) {
    await t.test(`inset ${inset}, squeeze ${squeeze}`, () => {
      const handle = rtl();
      addon.setSpacing(handle, inset, squeeze);
      const b = buttons(handle);
      assert.deepEqual({ zoom: b.zoom.x, minimise: b.minimise.x, close: b.close.x }, expected);
    });
  }
});

test('later calls start from the system gap, never from the last layout', () => {
  const handle = ltr();
  addon.setSpacing(handle, 10, 4);
  addon.setSpacing(handle, 20, 1);
  const fresh = ltr();
  addon.setSpacing(fresh, 20, 1);
  assert.deepEqual(xs(handle), xs(fresh));
  assert.deepEqual(xs(handle), [21, 40, 59]);

  addon.setSpacing(handle, 20, 1);  // the same arguments again give the same layout
  assert.deepEqual(xs(handle), [21, 40, 59]);
});

test('the gap and widths are read from the window, not assumed', () => {
  // Close 20 wide at 5, minimise at 34: G = 9; zoom 10 wide.
  const handle = ltr();
  setButton(handle, 'close', 5, 20, 1);
  setButton(handle, 'minimise', 34, 14, 1);
  setButton(handle, 'zoom', 57, 10, 1);
  addon.setSpacing(handle, 8, 3);  // H = 3, gaps of 6
  assert.deepEqual(xs(handle), [11, 37, 57]);
  assert.equal(buttons(handle).minimise.originalGap, 9);

  const mirrored = rtl();  // zoom leftmost: 10 wide at 300, minimise at 319 (G = 9), close 20 wide
  setButton(mirrored, 'zoom', 300, 10, 1);
  setButton(mirrored, 'minimise', 319, 14, 1);
  setButton(mirrored, 'close', 342, 20, 1);
  addon.setSpacing(mirrored, 8, 3);
  // start = 400 - 8 - (18 + 44) + 3 = 333
  const b = buttons(mirrored);
  assert.deepEqual([b.zoom.x, b.minimise.x, b.close.x], [333, 349, 369]);
});

test('buttons outside one shared title bar are left alone', async (t) => {
  const cases = {
    'close has no superview': (h) => setButton(h, 'close', 7, 14, null),
    'minimise elsewhere': (h) => setButton(h, 'minimise', 27, 14, 2),
    'zoom elsewhere': (h) => setButton(h, 'zoom', 47, 14, null),
  };
  for (const [name, detach] of Object.entries(cases)) {
    await t.test(name, () => {
      const handle = ltr();
      detach(handle);
      const before = buttons(handle);
      addon.setSpacing(handle, 10, 2);
      assert.deepEqual(buttons(handle), before);
    });
  }
});
