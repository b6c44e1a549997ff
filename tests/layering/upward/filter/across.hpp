// An include across the two middle layers: the checker must refuse it.
#include "membrane/alignment.hpp"
