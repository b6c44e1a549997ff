// The criteria of a -z run beside the membrane geometry or -d, each asked for by its own option.
#include "filter/other_criteria.hpp"

#include "filter/native_criterion.hpp"
#include "filter/slab_criterion.hpp"

namespace ruvo {

OtherCriteria::OtherCriteria(const PoseInputs& inputs) {
  // Each option's factory adds its criterion here, in the order of their logs.
  auto add = [this](std::unique_ptr<PoseCriterion> criterion) {
    if (criterion) criteria_.push_back(std::move(criterion));
  };
  add(make_slab_criterion(inputs));
  add(native_criterion(inputs));
}

}  // namespace ruvo
