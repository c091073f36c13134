"""One running mirl-mac-helper spoken to over its standard streams, as the benchmarks use it."""
import json
import os
import subprocess
import time


class RunningHelper:
    def __init__(self, binary, env):
        """Starts `binary` with `env` added to this process's environment."""
        self.started = time.perf_counter()
        # Bytes, not text: the reply is read as it comes and decoded by json.loads.
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=dict(os.environ, **env))
        self.next = 0
        self.waited = 0.0

    def ask(self, method, params):
        """The result; `self.waited` is the time from the request's first byte sent to the
        reply's last byte read, which leaves out this script's own JSON work."""
        self.next += 1
        line = (json.dumps({"id": self.next, "method": method, "params": params}) + "\n").encode()
        start = time.perf_counter()
        self.proc.stdin.write(line)
        self.proc.stdin.flush()
        text = self.proc.stdout.readline()
        self.waited = time.perf_counter() - start
        reply = json.loads(text)
        assert reply["ok"], reply
        return reply["result"]

    def peak_memory_kb(self):
        """The helper's peak resident memory so far (VmHWM), in KiB."""
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()
