// The console text of an IOP module's printf: the format and its strings
// come from IOP memory, so they are parsed here and rendered by hand (no
// host formatter ever sees them). A conversion's flags, width and
// precision are kept between '%' and its letter; widths and precisions stop
// at kFieldCut, and each rendering is cut there too.
#include <algorithm>
#include <string>
#include <string_view>

#include "common/format.h"
#include "iop/iop_kernel.h"

namespace {

constexpr size_t kFieldCut = 255;
constexpr std::string_view kSpecChars = "-+ #0123456789.lh";
constexpr u32 kRegisterArguments = 3;  // a1-a3; the fourth argument on is on the stack
constexpr u32 kStackSlot = 4;

// What a conversion's kept characters say.
struct Spec {
  bool left = false;   // '-'
  bool plus = false;   // '+'
  bool space = false;  // ' '
  bool alternate = false;  // '#'
  bool zero = false;   // '0' before the width
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
};

size_t addDigit(size_t value, char digit) { return std::min<size_t>(value * 10 + static_cast<size_t>(digit - '0'), kFieldCut); }

// Digits after a '.' are the precision; a second '.' starts it again.
Spec parse(std::string_view kept) {
  Spec s;
  bool widthStarted = false;
  for (const char c : kept) {
    if (c == '.') {
      s.hasPrecision = true;
      s.precision = 0;
    } else if (c >= '0' && c <= '9') {
      if (s.hasPrecision) {
        s.precision = addDigit(s.precision, c);
      } else if (c == '0' && !widthStarted) {
        s.zero = true;
      } else {
        widthStarted = true;
        s.width = addDigit(s.width, c);
      }
    } else if (c == '-') {
      s.left = true;
    } else if (c == '+') {
      s.plus = true;
    } else if (c == ' ') {
      s.space = true;
    } else if (c == '#') {
      s.alternate = true;
    }
  }
  return s;
}

// The prefix and digits padded to the width, cut to kFieldCut.
std::string pad(const Spec& s, const std::string& prefix, const std::string& body, bool zeroFill) {
  const size_t length = prefix.size() + body.size();
  const size_t fill = s.width > length ? s.width - length : 0;
  std::string out;
  if (s.left) {
    out = prefix + body + std::string(fill, ' ');
  } else if (zeroFill) {
    out = prefix + std::string(fill, '0') + body;
  } else {
    out = std::string(fill, ' ') + prefix + body;
  }
  if (out.size() > kFieldCut) out.resize(kFieldCut);
  return out;
}

std::string digits(u32 value, u32 base, bool upper) {
  const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), symbols[value % base]);
    value /= base;
  } while (value != 0);
  return out;
}

// 'd', 'u', 'o', 'x' or 'X' of a 32-bit argument.
std::string renderNumber(const Spec& s, char conversion, u32 argument) {
  const bool isSigned = conversion == 'd';
  const bool negative = isSigned && static_cast<s32>(argument) < 0;
  const u32 magnitude = negative ? 0u - argument : argument;
  const u32 base = conversion == 'o' ? 8 : conversion == 'x' || conversion == 'X' ? 16 : 10;
  std::string body = s.hasPrecision && s.precision == 0 && magnitude == 0 ? "" : digits(magnitude, base, conversion == 'X');
  if (s.hasPrecision && body.size() < s.precision) body.insert(0, s.precision - body.size(), '0');
  std::string prefix;
  if (isSigned) {
    prefix = negative ? "-" : s.plus ? "+" : s.space ? " " : "";
  } else if (s.alternate && conversion == 'o' && (body.empty() || body[0] != '0')) {
    body.insert(body.begin(), '0');
  } else if (s.alternate && base == 16 && magnitude != 0) {
    prefix = conversion == 'X' ? "0X" : "0x";
  }
  return pad(s, prefix, body, s.zero && !s.left && !s.hasPrecision);
}

std::string renderString(const Spec& s, std::string text) {
  if (s.hasPrecision && text.size() > s.precision) text.resize(s.precision);
  return pad(s, "", text, false);
}

}  // namespace

std::string IopKernel::formatPrintf(u32 formatAddress) {
  const std::string format = readString(formatAddress);
  u32 next = 1;
  auto argument = [&] {
    const u32 k = next++;
    return k <= kRegisterArguments ? regs.gpr[static_cast<size_t>(IopRegs::kA0 + k)]
                                   : read32(regs.gpr[IopRegs::kSp] + kStackSlot * k);
  };
  std::string out;
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    std::string kept;
    size_t at = i + 1;
    for (; at < format.size() && kSpecChars.find(format[at]) != std::string_view::npos; ++at) {
      if (format[at] != 'l' && format[at] != 'h') kept += format[at];
    }
    if (at == format.size()) break;  // the format ends inside a conversion: it is dropped
    const char conversion = format[at];
    i = at + 1;
    const Spec spec = parse(kept);
    switch (conversion) {
      case '%': out += '%'; break;
      case 'd':
      case 'i': out += renderNumber(spec, 'd', argument()); break;
      case 'u':
      case 'x':
      case 'X':
      case 'o': out += renderNumber(spec, conversion, argument()); break;
      case 'c': out += static_cast<char>(argument() & 0xFF); break;
      case 'p': out += text::format("0x{:08X}", argument()); break;
      case 's': out += renderString(spec, readString(argument())); break;
      default: out += '%' + kept + conversion; break;
    }
  }
  return out;
}
