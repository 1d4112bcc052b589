// Test seams of the page source (platform/pages.h).
#pragma once

#include <cstddef>

namespace varno::platform {

using PageSource = void* (*)(std::size_t bytes);
using PageRelease = void (*)(void* address, std::size_t bytes);
// Replace the page source (nullptr restores the system one). Returns the previous one.
PageSource set_page_source(PageSource source);
// Replace what unmap_low calls (nullptr restores the system one), so that tests see every page
// given back (the big ring's trimming, closed streams). Returns the previous one.
PageRelease set_page_release(PageRelease release);

}  // namespace varno::platform
