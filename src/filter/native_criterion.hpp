// --native on a -z run: every pose compared with a known complex, in BASE-native.log.
#pragma once

#include <memory>

#include "filter/other_criteria.hpp"

namespace ruvo {

// nullptr without --native.
std::unique_ptr<PoseCriterion> native_criterion(const PoseInputs& inputs);

// The header and line of BASE-native.log.
constexpr const char* native_log_header =
    "#  Pose      Score   DockQ    fnat fnonnat   iRMSD   LRMSD clashes class      verdict  cluster\n";
constexpr const char* native_log_line = "  %5d %10.3f %7.3f %7.3f %7.3f %7.3f %7.3f %7d %-10s %-8s %s\n";

}  // namespace ruvo
