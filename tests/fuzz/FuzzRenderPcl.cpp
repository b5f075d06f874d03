// Renders any bytes as PCL 5 to PDF within every page's bounds.
#include "tests/fuzz/RenderFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return orvel::test::FuzzRender(data, size, orvel::render::Language::Pcl);
}
