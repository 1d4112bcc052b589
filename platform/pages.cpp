// The page source and release behind map_low and unmap_low (platform/pages.h), the same on every
// system: the system's own pair (platform/internal/system_pages.h) unless a test has installed
// another (platform/pages_testing.h).
#include "platform/pages.h"

#include "platform/internal/system_pages.h"
#include "platform/pages_testing.h"

namespace platform {

namespace {

PageSource g_page_source = system_map_low;
PageRelease g_page_release = system_unmap_low;

}  // namespace

void* map_low(std::size_t bytes) {
  return g_page_source(bytes);
}

void unmap_low(void* address, std::size_t bytes) {
  if (address != nullptr) g_page_release(address, bytes);
}

PageSource set_page_source(PageSource source) {
  PageSource old = g_page_source;
  g_page_source = source != nullptr ? source : system_map_low;
  return old;
}

PageRelease set_page_release(PageRelease release) {
  PageRelease old = g_page_release;
  g_page_release = release != nullptr ? release : system_unmap_low;
  return old;
}

}  // namespace platform
