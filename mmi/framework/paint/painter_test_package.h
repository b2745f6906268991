// Test helpers of the painters' suites: the fonts of the language package the build makes,
// loaded for a suite and let go after it, so that suites run later find the built-in font as
// they would have without this one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "host/services/shell_files.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"

namespace painter_test {

inline void package_fonts_load() {
  gfx_test::heap_once();
  ASSERT_NE(ppm_test::built_package_load(), nullptr);
  gfx_init();
}

inline void package_fonts_unload() {
  ppm_test::package_unload();  // the missing package is the point
  gfx_font_table_load();
}

}  // namespace painter_test
