// Shader text that the host's twin must refuse, one case per CASE value;
// CASE 0 is the same text without the fault and must compile.
#include "gs/gpu/shader_twin.h"

#include "gs/gpu/twin_text_begin.h"
float probeCase(float f, uint u) {
  double d = double(f) * double(3) + double(u == 0u ? 1.0f : 2.0f);
#if CASE == 1
  d = d / double(3);  // no double division in shader model 5.0
#elif CASE == 2
  u = uint(d);  // no conversion from double to an integer
#elif CASE == 3
  d = double(u);  // no conversion from an integer to double
#elif CASE == 4
  d = min(d, double(1));  // min on doubles may take the float overload
#elif CASE == 5
  d = d * u;  // an integer operand converts to double
#endif
  return float(d) + float(u);
}
#include "gs/gpu/twin_text_end.h"

int main() { return shader::probeCase(1.0f, 0u) == 4.0f ? 0 : 1; }
