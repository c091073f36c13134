// Where the helper program is: the path given, $MIRL_HELPER_BINARY, the build tree beside this
// package, or mirl-mac-helper on PATH.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const programName = 'mirl-mac-helper';

function isExecutableFile(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// The helper's path; throws with every place looked at when none holds it. `given` (--helper)
// must be the program itself: a wrong path is not silently replaced by another helper.
function findHelper({given, env = process.env} = {}) {
  if (given !== undefined) {
    if (!isExecutableFile(given)) throw new Error(`--helper ${given}: no executable file there`);
    return path.resolve(given);
  }
  const candidates = [];
  if (env.MIRL_HELPER_BINARY) candidates.push(env.MIRL_HELPER_BINARY);
  candidates.push(path.resolve(__dirname, '../../../build/helper', programName));
  for (const folder of (env.PATH ?? '').split(path.delimiter).filter(Boolean)) {
    candidates.push(path.join(folder, programName));
  }
  const found = candidates.find(isExecutableFile);
  if (!found) {
    throw new Error(`${programName} not found (looked at: ${candidates.join(', ')}); ` +
                    'build it (./scripts/run builds it) or pass --helper PATH');
  }
  return path.resolve(found);
}

module.exports = {findHelper};
