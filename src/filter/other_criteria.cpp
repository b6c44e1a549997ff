// The criteria of a -z run beside the membrane geometry or -d, each asked for by its own option.
#include "filter/other_criteria.hpp"

#include "filter/air_criterion.hpp"

namespace ruvo {

OtherCriteria::OtherCriteria(const PoseInputs& inputs) {
  // Each option's factory adds its criterion here, in the order of their logs.
  if (auto air = make_air_criterion(inputs)) criteria_.push_back(std::move(air));
}

}  // namespace ruvo
