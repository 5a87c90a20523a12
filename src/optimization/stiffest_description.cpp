// The default method's description (optimization/stiffest.h); its options
// are the bi-directional method's, with BesoSettings' defaults but the
// filter radius, which is the density cycles'.
#include <algorithm>

#include "model/sections.h"
#include "optimization/beso.h"
#include "optimization/method_description.h"
#include "optimization/stiffest.h"

namespace optimization {

MethodDescription BesoMethod();

namespace {

// The bi-directional cycles' filter radius over the density cycles': the
// density filter of 1.5 shells and beso's 1.8 are each their method's best.
constexpr double kBranchRadius = 1.2;

}  // namespace

MethodDescription StiffestMethod() {
  MethodDescription m = BesoMethod();
  for (auto& o : m.Options)
    if (o.Key == "filter-radius") {
      o.Default = 1.5;
      o.Help = "the density cycles' sensitivities are filtered over this radius in shell widths, the "
               "bi-directional cycles' strain energies over 1.2 times it";
    }
  m.Name = "stiffest";
  m.Description = "the stiffest of a density design and a bi-directional evolution: graded densities settle first "
                  "(analysed in this process), their densest shells go down to the target by bi-directional cycles, "
                  "a bi-directional run from the full plate follows, and swaps of shells refine the stiffer";
  m.Make = [](const OptionValues& v, const MethodContext& c) -> std::unique_ptr<Method> {
    StiffestSettings s;
    s.Base.EvolutionRate = v.at("er");
    s.DensityRadius = v.at("filter-radius");
    s.Base.FilterRadius = std::min(MaxFilterRadius, kBranchRadius * s.DensityRadius);
    s.Base.MaxAdd = v.at("max-add");
    s.Base.Tolerance = v.at("tolerance");
    s.Base.SoftRatio = model::SoftSection.Modulus / model::StiffSection.Modulus;
    s.Base.Keep = c.Keep;
    return std::make_unique<Stiffest>(s);
  };
  return m;
}

}  // namespace optimization
