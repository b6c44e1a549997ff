// --air on a -z run: ambiguous restraints between the fixed receptor and the posed ligand, each
// pose passing when at least --air-min of them (all by default) hold.
#pragma once

#include <memory>

#include "filter/other_criteria.hpp"

namespace ruvo {

// nullptr without --air.
std::unique_ptr<PoseCriterion> make_air_criterion(const PoseInputs& inputs);

// How many of a pose's restraints hold, from the distances it was measured at.
int restraints_held(const RunResult& result, int pose);

}  // namespace ruvo
