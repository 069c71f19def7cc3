// Closes the stretch of shader text that twin_text_begin.h opened.
#undef double
#pragma GCC diagnostic pop
}  // namespace
}  // namespace shader
