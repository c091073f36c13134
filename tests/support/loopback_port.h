// Ports on the loopback for the servers tests start there (Radicale and the like).
#pragma once

namespace mirl::test {

// A TCP port on 127.0.0.1 that was free a moment ago (the kernel's pick); -1 when none was had.
int freeLoopbackPort();

// Whether something accepts connections on 127.0.0.1 at `port` now.
bool acceptsOnLoopback(int port);

}  // namespace mirl::test
