#include "optimization/registry.h"

#include <algorithm>

namespace optimization {

// Every method: each is described by a function of this name in its own
// file next to its code, and offered by its line here, in this order.
#define ESOPLATE_METHODS(METHOD) \
  METHOD(EsoMethod)              \
  METHOD(BesoMethod)             \
  METHOD(StiffestMethod)         \
  /* one line per method, above */

// The method a run uses when none is named.
constexpr std::string_view DefaultMethodName = "stiffest";

#define ESOPLATE_DECLARE(name) MethodDescription name();
ESOPLATE_METHODS(ESOPLATE_DECLARE)
#undef ESOPLATE_DECLARE

const std::vector<MethodDescription>& Methods() {
#define ESOPLATE_LIST(name) name(),
  static const std::vector<MethodDescription> methods = {ESOPLATE_METHODS(ESOPLATE_LIST)};
#undef ESOPLATE_LIST
  return methods;
}

const MethodDescription* FindMethod(std::string_view name) {
  for (const MethodDescription& m : Methods())
    if (m.Name == name) return &m;
  return nullptr;
}

const MethodDescription& DefaultMethod() {
  const MethodDescription* m = FindMethod(DefaultMethodName);
  return m ? *m : Methods().front();
}

std::string MethodNames() {
  std::string text;
  const auto& methods = Methods();
  for (size_t i = 0; i < methods.size(); ++i) {
    if (i > 0) text += i + 1 == methods.size() ? " or " : ", ";
    text += methods[i].Name;
  }
  return text;
}

std::vector<std::string> OptionKeys() {
  std::vector<std::string> keys;
  for (const MethodDescription& m : Methods())
    for (const OptionDescription& o : m.Options)
      if (std::find(keys.begin(), keys.end(), o.Key) == keys.end()) keys.push_back(o.Key);
  return keys;
}

const OptionDescription* FindOption(std::string_view key, const MethodDescription* method) {
  if (method)
    if (const OptionDescription* o = method->Option(key)) return o;
  for (const MethodDescription& m : Methods())
    if (const OptionDescription* o = m.Option(key)) return o;
  return nullptr;
}

}  // namespace optimization
