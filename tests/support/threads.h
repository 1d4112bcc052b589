// Whether a test can start threads: not in a WebAssembly test (make web), whose program has one
// thread. A test that needs a second thread skips itself there with k_no_threads as the reason.
#pragma once

namespace varno_test {

#if defined(__EMSCRIPTEN__)
inline constexpr bool k_threads = false;
#else
inline constexpr bool k_threads = true;
#endif
inline constexpr const char* k_no_threads = "a WebAssembly test has one thread";

}  // namespace varno_test
