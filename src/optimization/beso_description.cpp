// The bi-directional method's description (optimization/beso.h); its
// defaults are BesoSettings'.
#include "model/sections.h"
#include "optimization/beso.h"
#include "optimization/method_description.h"

namespace optimization {

// Builds the record through which the rest of the program can offer and create the bi-directional
// method: its texts, its options with their ranges, and a factory. The defaults are read from a
// default-constructed BesoSettings, so they cannot drift from the settings. Make runs later,
// turning the chosen option values and the context into a new Beso that the caller owns.
MethodDescription BesoMethod() {
  const BesoSettings d;
  return {
      .Name = "beso",
      .StepLabel = "Threshold",
      .Description = "bi-directional evolution for the stiffest layout: shells go and come back by their filtered "
                     "strain energy until the target count is reached and the compliance settles",
      .Options = {{.Key = "er", .Default = d.EvolutionRate, .Min = 0, .Max = 1, .AboveMin = true, .BelowMax = true,
                   .Placeholder = "E", .Label = "Evolution rate ER",
                   .Help = "the alive count shrinks by E of itself per cycle", .Subject = "The evolution rate --er"},
                  {.Key = "filter-radius", .Default = d.FilterRadius, .Min = 0, .Placeholder = "R",
                   .Label = "Filter radius", .Help = "the strain energies are spread over this radius in shell widths",
                   .Subject = "The filter radius"},
                  {.Key = "max-add", .Default = d.MaxAdd, .Min = 0, .Max = 1, .Placeholder = "A",
                   .Label = "Largest addition", .Help = "at most this fraction of all shells comes back in one cycle", .Subject = "--max-add"},
                  {.Key = "tolerance", .Default = d.Tolerance, .Min = 0, .Placeholder = "T", .Label = "Tolerance",
                   .Help = "converged when the compliance of the last five cycles is within T of the five before",
                   .Subject = "--tolerance"}},
      .NeedsTarget = true,
      .Make = [](const OptionValues& v, const MethodContext& c) -> std::unique_ptr<Method> {
        // Starts from the defaults, so a setting that is not assigned below keeps its own.
        BesoSettings b;
        // These keys must match the .Key strings above; the compiler does not check that.
        b.EvolutionRate = v.at("er");
        b.FilterRadius = v.at("filter-radius");
        b.MaxAdd = v.at("max-add");
        b.Tolerance = v.at("tolerance");
        // Not an option: it follows the two sections that Compliance also uses, so changing either
        // modulus changes the ratio too.
        b.SoftRatio = model::SoftSection.Modulus / model::StiffSection.Modulus;
        b.Keep = c.Keep;
        return std::make_unique<Beso>(b);
      },
  };
}

}  // namespace optimization
