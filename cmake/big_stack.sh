#!/bin/sh
# Runs a compiler with the largest stack allowed: generated functions run to
# hundreds of thousands of statements, and GCC recurses deeply over them.
ulimit -s unlimited 2>/dev/null || ulimit -s "$(ulimit -H -s)"
exec "$@"
