// Every optimization method the programs offer, by its description
// (optimization/method_description.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "optimization/method_description.h"

namespace optimization {

/// The methods in the order they are offered.
const std::vector<MethodDescription>& Methods();

/// The method a run uses when none is named.
const MethodDescription& DefaultMethod();

/// The method of that name, or null.
const MethodDescription* FindMethod(std::string_view name);

/// "eso or beso": the names for messages.
std::string MethodNames();

/// The keys of every method's options, each once, in the order the methods
/// declare them.
std::vector<std::string> OptionKeys();

/// The option of that key: the method's own when `method` declares it, else
/// the first method's that does; null when none does.
const OptionDescription* FindOption(std::string_view key, const MethodDescription* method = nullptr);

}  // namespace optimization
