// Compiled into every test program: the session bus of the person running the tests is out of
// reach, so no test (nor a helper it starts) silently asks their desktop's permission store or
// shows them a dialog. A test that wants a session bus starts a private one and passes its
// address on.
#include <cstdlib>

namespace {

struct WithoutSessionBus {
  WithoutSessionBus() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mirl-tests-have-no-session-bus", 1);
  }
};
const WithoutSessionBus withoutSessionBus;

}  // namespace
