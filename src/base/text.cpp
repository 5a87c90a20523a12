/*
 * Makes text fit for messages and terminals by escaping what a terminal could obey. AppendSafe
 * does the scanning for both Printable and TerminalSafe: it steps by whole UTF-8 sequences and
 * copies or escapes each one. Shortened and Quoted build on Printable. The stream buffer gathers
 * writes in pending_, passes finished lines through TerminalSafe to its target, and passes the
 * remainder on a flush or when it is destroyed.
 */
#include "base/text.h"

#include <algorithm>

namespace esoplate {

namespace {

unsigned char Byte(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

// Length of the valid UTF-8 sequence that starts at text[i] (overlong
// forms, surrogates and code points above U+10FFFF are not valid); 0 when
// none does.
size_t Utf8Length(std::string_view text, size_t i) {
  // The caller keeps i below text.size(), as this byte is read unchecked.
  const unsigned char c = Byte(text, i);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // E0 with a lower second byte would be overlong; ED with one above 9F would be a surrogate.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size test stands first, so a sequence cut off by the end of the text is refused before its
  // missing bytes are read.
  if (text.size() - i < n || Byte(text, i + 1) < low || Byte(text, i + 1) > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if (Byte(text, i + k) < 0x80 || Byte(text, i + k) > 0xBF) return 0;
  return n;
}

void Escape(std::string& out, unsigned char u) {
  static const char hex[] = "0123456789ABCDEF";
  out += "\\x";
  out += hex[u >> 4];
  out += hex[u & 15];
}

void AppendSafe(std::string& out, std::string_view text, bool keepLines) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char u = Byte(text, i);
    const size_t n = Utf8Length(text, i);
    bool control = false;
    if (n == 0) control = true;
    else if (n == 1) control = (u < 0x20 || u == 0x7F) && !(keepLines && (u == '\n' || u == '\t'));
    else if (n == 2) control = u == 0xC2 && Byte(text, i + 1) <= 0x9F;  // U+0080 .. U+009F
    // An invalid byte has length 0, yet the loop must move on by one.
    const size_t take = std::max<size_t>(n, 1);
    if (control) {
      // U+0085 is the bytes C2 85 and comes out as \xC2\x85.
      for (size_t k = 0; k < take; ++k) Escape(out, Byte(text, i + k));
    } else {
      out.append(text.substr(i, take));
    }
    i += take;
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendSafe(out, text, false);
  return out;
}

std::string Shortened(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return Printable(text);
  // Not inside a character: a UTF-8 sequence is at most four bytes.
  size_t cut = maxBytes;
  while (cut > 0 && maxBytes - cut < 3 && (Byte(text, cut) & 0xC0) == 0x80) --cut;
  std::string out = Printable(text.substr(0, cut));
  out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  if (text.size() <= MaxShownBytes) {
    quoted += Printable(text);
    quoted += '\'';
    return quoted;
  }
  // 'abc...' (1000 bytes): the length outside the quotes, as it is not the value's.
  const std::string cut = Shortened(text);
  // Searched from the end, as the text itself may contain " (" too; the note was appended last.
  const size_t note = cut.rfind(" (");
  quoted += cut.substr(0, note);
  quoted += '\'';
  quoted += cut.substr(note);
  return quoted;
}

std::string TerminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendSafe(out, text, true);
  return out;
}

TerminalSafeBuffer::~TerminalSafeBuffer() { sync(); }

TerminalSafeBuffer::int_type TerminalSafeBuffer::overflow(int_type c) {
  // An eof argument carries no character, so nothing is stored and success is returned.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  if (c == '\n') Pass(false);
  return c;
}

std::streamsize TerminalSafeBuffer::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, size_t(n));
  if (std::find(s, s + n, '\n') != s + n) Pass(false);
  return n;
}

int TerminalSafeBuffer::sync() {
  // A flush in the middle of a character splits it, and its bytes are then escaped as invalid.
  Pass(true);
  return target_->pubsync();
}

void TerminalSafeBuffer::Pass(bool all) {
  // Whole lines: a line end never sits inside a UTF-8 sequence.
  const size_t end = all ? pending_.size() : pending_.rfind('\n') + 1;
  // Without a line end, npos + 1 wraps to 0 and the text keeps waiting.
  if (end == 0 || end > pending_.size()) return;
  const std::string safe = TerminalSafe(std::string_view(pending_).substr(0, end));
  target_->sputn(safe.data(), std::streamsize(safe.size()));
  pending_.erase(0, end);
}

}  // namespace esoplate
