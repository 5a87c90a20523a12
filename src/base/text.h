// Text from outside (a field, an argument, a token of a result file) as it
// appears inside a message.
#pragma once

#include <string>
#include <string_view>

namespace esoplate {

/// `text` with every control character written as \xNN: a NUL or a line
/// end inside it would otherwise cut or break the message.
std::string Printable(std::string_view text);

/// Printable(text) in single quotes.
std::string Quoted(std::string_view text);

}  // namespace esoplate
