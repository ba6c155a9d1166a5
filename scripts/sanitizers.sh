# Sourced by setup.sh and test.sh. With RUX_SANITIZE=1 the build is checked
# by AddressSanitizer and UndefinedBehaviorSanitizer; a report ends the
# program with an exit status of its own (86), which the ROM runner counts
# as an error, never as a known failure. Leak checking is off: Qt, SDL and
# the graphics drivers keep process-lifetime allocations that it reports.
sanitizeflags="-fsanitize=address,undefined,pointer-overflow -fno-sanitize-recover=undefined,pointer-overflow -fno-omit-frame-pointer"
if [ "${RUX_SANITIZE:-0}" = 1 ]; then
    export ASAN_OPTIONS=exitcode=86:detect_leaks=0
    export UBSAN_OPTIONS=exitcode=86:print_stacktrace=1:halt_on_error=1
fi
