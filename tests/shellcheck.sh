#!/bin/sh
# ShellCheck on the shell scripts users and CI run.  Run from the source
# directory.
set -u
if ! command -v shellcheck >/dev/null 2>&1; then
  # In CI (CI=true) every check must run.
  if [ "${CI-}" = true ]; then
    echo "FAILED: shellcheck is not installed (CI=true: this check may not skip)"
    exit 1
  fi
  echo "SKIPPED: shellcheck is not installed (scripts/deps.sh test installs it)"
  exit 77
fi
set -- examples/recode-all.sh scripts/deps.sh scripts/test.sh \
  scripts/test-windows.sh scripts/fuzz.sh scripts/demo.sh scripts/package-test.sh \
  tests/recode_all_test.sh tests/recode_all_checks.sh \
  tests/recode_all_cmd_test.sh tests/man_page_lint.sh tests/shellcheck.sh \
  tests/corpus/build.sh \
  debian/tests/smoke \
  .ci/run
shellcheck "$@" && echo "shellcheck: clean: $*"
