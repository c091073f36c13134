# What the tests that speak to evolution-data-server run with under the sanitizers: the leaks
# inside the data server's client libraries suppressed (lsan.supp), which needs the whole stack
# of each allocation (those libraries have no frame pointers, so the fast unwinder stops in GLib).
set(MIRL_EDS_LSAN
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/desktop_stores/lsan.supp:fast_unwind_on_malloc=0")
