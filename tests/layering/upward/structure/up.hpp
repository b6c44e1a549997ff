// An include that runs up a layer: the checker must refuse it.
#include "filter/docking_filter.hpp"
