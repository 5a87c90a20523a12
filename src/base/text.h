// Text from outside (a field, an argument, a token of a result file, a path)
// as it appears inside a message, and messages as they reach a terminal.
//
// A terminal obeys control characters: ESC sequences set its title or clear
// it, a carriage return overwrites the line shown. Such characters from the
// user or a file are written out as \xNN: the C0 controls, DEL, the C1
// controls (U+0080 .. U+009F, which some terminals obey like ESC [) and any
// byte that is not part of valid UTF-8. Other UTF-8 text ("Größe") stays.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

namespace esoplate {

/// `text` with every control character written as \xNN: a NUL or a line
/// end inside it would otherwise cut or break the message.
std::string Printable(std::string_view text);

/// The longest value Quoted and Shortened show whole, in bytes.
inline constexpr size_t MaxShownBytes = 64;

/// Printable(text) of at most `maxBytes` of `text`: a longer one is cut at
/// a character boundary and ends in "... (N bytes)".
std::string Shortened(std::string_view text, size_t maxBytes = MaxShownBytes);

/// Shortened(text) in single quotes.
std::string Quoted(std::string_view text);

/// A message for the terminal: line ends and tabs stay, every other
/// control character is written as \xNN, as Printable does.
std::string TerminalSafe(std::string_view text);

/// A stream buffer that passes what is written to `target` through
/// TerminalSafe, a line at a time (and on every flush). Not for more than
/// one thread at once.
class TerminalSafeBuffer final : public std::streambuf {
public:
  explicit TerminalSafeBuffer(std::streambuf* target) : target_(target) {}
  ~TerminalSafeBuffer() override;

protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

private:
  void Pass(bool all);
  std::streambuf* target_;
  std::string pending_;
};

}  // namespace esoplate
