// A data root every method can work in: every privacy group granted, a scripted location, a
// file to tag; and the driver that plays a table of requests through the built helper.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

// A white PNG of `width` × `height` pixels, greyscale, written by hand so that the tests need
// no image library.
function whitePng(width, height) {
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits per sample
  header[9] = 0;  // greyscale
  const rows = Buffer.alloc((width + 1) * height, 0xff);
  for (let y = 0; y < height; y++) rows[y * (width + 1)] = 0;  // filter: none
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

// A fresh folder holding the data root (`xdg/mirl`) and a few files; removed by `remove()`.
function makeDataRoot() {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'mirl-schema-'));
  const root = path.join(top, 'xdg', 'mirl');
  fs.mkdirSync(root, {recursive: true, mode: 0o700});
  const granted = {state: 'authorized'};
  fs.writeFileSync(path.join(root, 'privacy.json'), JSON.stringify({
    system_version: '14.4', location_services: true, calendar: granted, reminders: granted,
    contacts: granted, location: granted, accessibility: granted, screen: granted,
  }));
  fs.writeFileSync(path.join(root, 'location.json'), JSON.stringify({answers: [{fixes: [
    {latitude: 52.5208, longitude: 13.4094, horizontal_accuracy: 65, vertical_accuracy: 10,
     altitude: 34.5, timestamp: '2026-05-01T09:30:00Z'}]}]}));
  const files = path.join(top, 'files');
  fs.mkdirSync(files);
  fs.writeFileSync(path.join(files, 'notes.txt'), 'some notes\n');
  fs.writeFileSync(path.join(files, 'blank.png'), whitePng(64, 32));
  return {
    top, root, files,
    // No system bus: owner verification answers "unsupported" at once instead of asking.
    env: {XDG_DATA_HOME: path.join(top, 'xdg'), TZ: 'Europe/Berlin', HOME: top,
          DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${path.join(top, 'no-system-bus')}`},
    remove() { fs.rmSync(top, {recursive: true, force: true}); },
  };
}

module.exports = {makeDataRoot, whitePng};
