// The tables behind the fixed-width number columns.
#include "structure/fixed_columns.hpp"

#include <cstdio>

namespace ruvo {

FixedColumnTables::FixedColumnTables() {
  for (int v = 0; v < 10000; ++v) {
    char text[8];
    std::snprintf(text, sizeof text, "%4d", v);
    std::memcpy(positive[v], text, 4);
    if (v < 1000) {
      std::snprintf(text, sizeof text, "%4d", -v);
      // "%4d" of -0 has no sign: the minus goes right before the first digit.
      if (v == 0) std::memcpy(text, "  -0", 4);
      std::memcpy(negative[v], text, 4);
      std::snprintf(text, sizeof text, "%03d", v);
      std::memcpy(thousandths[v], text, 4);
    }
  }
}

const FixedColumnTables fixed_column_tables;

}  // namespace ruvo
