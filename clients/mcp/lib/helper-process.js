// The one helper process the server forwards to: started on first use, started again on the next
// call after it ended (a crash costs the calls in flight, not the session), ended with the server.
'use strict';
const {MirlHelper} = require('../../node/lib/index.js');

class HelperProcess {
  // `binary`: the helper to start; `env`: variables added to the server's own for it.
  constructor({binary, env} = {}) {
    this.binary = binary;
    this.env = env;
    this.helper = undefined;
    this.stderrListeners = [];
  }

  // The running helper, started when there is none.
  get current() {
    if (!this.helper || this.helper.exit) {
      this.helper = MirlHelper.spawn({binary: this.binary, env: this.env});
      for (const listener of this.stderrListeners) this.helper.on('stderr', listener);
    }
    return this.helper;
  }

  // Lines the helper writes on standard error, from this and every later process.
  onStderr(listener) {
    this.stderrListeners.push(listener);
    if (this.helper) this.helper.on('stderr', listener);
  }

  // Ends the helper's input; resolves once it has written its last reply and exited.
  async close() {
    if (this.helper && !this.helper.exit) await this.helper.close();
  }
}

module.exports = {HelperProcess};
