// The default method's description (optimization/stiffest.h); its options
// are the bi-directional method's, with BesoSettings' defaults.
#include "model/sections.h"
#include "optimization/beso.h"
#include "optimization/method_description.h"
#include "optimization/stiffest.h"

namespace optimization {

MethodDescription BesoMethod();

MethodDescription StiffestMethod() {
  MethodDescription m = BesoMethod();
  m.Name = "stiffest";
  m.Description = "the stiffest of a density design and a bi-directional evolution: graded densities settle first "
                  "(analysed in this process), their densest shells go down to the target by bi-directional cycles, "
                  "a bi-directional run from the full plate follows, and swaps of shells refine the stiffer";
  m.Make = [](const OptionValues& v, const MethodContext& c) -> std::unique_ptr<Method> {
    StiffestSettings s;
    s.Base.EvolutionRate = v.at("er");
    s.Base.FilterRadius = v.at("filter-radius");
    s.Base.MaxAdd = v.at("max-add");
    s.Base.Tolerance = v.at("tolerance");
    s.Base.SoftRatio = model::SoftSection.Modulus / model::StiffSection.Modulus;
    s.Base.Keep = c.Keep;
    return std::make_unique<Stiffest>(s);
  };
  return m;
}

}  // namespace optimization
