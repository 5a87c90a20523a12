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

// The bi-directional cycles' filter radius over the option's: the density
// filter of 1.5 shells and beso's 1.8 are each their method's best.
constexpr double kBranchRadius = 1.2;
// The density cycles' radius whatever the option says: with a wider filter
// their members come out too thick to carry the load as well, with a
// narrower one too thin to be made 0/1, and their design is most often the
// stiffest way's start.
constexpr double kDensityRadius = 1.5;

}  // namespace

MethodDescription StiffestMethod() {
  MethodDescription m = BesoMethod();
  for (auto& o : m.Options)
    if (o.Key == "filter-radius") {
      o.Default = 1.5;  // times kBranchRadius: beso's best, 1.8
      o.Help = "the bi-directional cycles' strain energies are spread over 1.2 times this radius in shell "
               "widths; the density cycles' sensitivities are filtered over 1.5 whatever it is";
    }
  m.Name = "stiffest";
  m.Description = "the stiffest of a density design and a bi-directional evolution: graded densities settle first "
                  "(analysed in this process), their densest shells go down to the target by bi-directional cycles, "
                  "a bi-directional run from the full plate follows, density cycles from the stiffest design so far "
                  "give one more and, once more from the stiffest without a filter, another, and swaps of shells "
                  "refine the stiffest";
  m.Make = [](const OptionValues& v, const MethodContext& c) -> std::unique_ptr<Method> {
    StiffestSettings s;
    s.Base.EvolutionRate = v.at("er");
    s.DensityRadius = kDensityRadius;
    s.Base.FilterRadius = std::min(MaxFilterRadius, kBranchRadius * v.at("filter-radius"));
    s.Base.MaxAdd = v.at("max-add");
    s.Base.Tolerance = v.at("tolerance");
    s.Base.SoftRatio = model::SoftSection.Modulus / model::StiffSection.Modulus;
    s.Base.Keep = c.Keep;
    return std::make_unique<Stiffest>(s);
  };
  return m;
}

}  // namespace optimization
