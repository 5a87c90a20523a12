// The classic rule's description (optimization/eso.h).
#include "optimization/eso.h"
#include "optimization/method_description.h"

namespace optimization {

// Describes the classic rule as data plus a factory that passes the option values to ClassicEso.
// The defaults are literals here because that class has none for RR0 and ER. NeedsTarget is not
// set: with a target of 0, ClassicEso goes on until RR would exceed 1.
MethodDescription EsoMethod() {
  return {
      .Name = "eso",
      .StepLabel = "RR",
      .Description = "the classic rule: shells below RR times the largest von Mises stress go; RR rises by ER "
                     "whenever the rule rejects no further shell, until the target",
      .Options = {{.Key = "rr", .Default = 0.01, .Min = 0, .Max = 1, .Placeholder = "R",
                   .Label = "First reject ratio RR", .Help = "first reject ratio",
                   .Subject = "The first reject ratio --rr"},
                  {.Key = "er", .Default = 0.01, .Min = 0, .AboveMin = true, .Placeholder = "E",
                   .Label = "Evolution rate ER", .Help = "RR rises by E at each steady state",
                   .Subject = "The evolution rate --er"},
                  {.Key = "filter-radius", .Default = 0, .Min = 0, .Placeholder = "R", .Label = "Filter radius",
                   .Help = "the stress ratios are filtered over this radius in shell widths, none at 0",
                   .Subject = "The filter radius"}},
      .Make = [](const OptionValues& v, const MethodContext& c) -> std::unique_ptr<Method> {
        // The constructor checks the values again and more tightly: an er of 2 meets the lower
        // bound above, yet throws esoplate::Error here.
        return std::make_unique<ClassicEso>(v.at("rr"), v.at("er"), c.Keep, v.at("filter-radius"));
      },
  };
}

}  // namespace optimization
