# Shortens the output of a build (mode=build) or of ctest (mode=test) to a progress display,
# letting through everything a reader must see.
#   awk -v mode=build -v tty=1 -f scripts/progress.awk
# tty=1: one line, redrawn in place; tty=0 (logs, CI): a line at each tenth of the way.
# build: Ninja's "[n/N] ..." and Make's "[ p%] ..." step lines become the progress; every other
#        line (compiler warnings and errors, FAILED: blocks) is printed as it comes.
# test:  "Start" lines are dropped and a passing test is only counted; the result line of any
#        other test is printed with the whole output ctest gives for it, and so is ctest's
#        closing summary.

function show(done, total, text,    pct) {
  pct = total > 0 ? int(done * 100 / total) : 0
  if (tty) {
    printf "\r\033[K%s", text
    shown = 1
  } else if (pct >= next_pct || done == total) {
    print text
    while (next_pct <= pct) next_pct += 10
  }
  fflush()
}

# Ends the in-place line before other text is printed under it.
function clear_line() {
  if (tty && shown) {
    printf "\r\033[K"
    shown = 0
  }
}

function emit(line) {
  clear_line()
  print line
  fflush()
  last_blank = (line == "")
}

BEGIN {
  next_pct = 10
  in_failure = 0
  in_summary = 0
  failed = 0
  last_blank = 1
}

mode == "build" && match($0, /^\[[0-9]+\/[0-9]+\] /) {
  split(substr($0, 2, RLENGTH - 3), nm, "/")
  show(nm[1], nm[2], sprintf("build: %d/%d steps (%d%%)", nm[1], nm[2], int(nm[1] * 100 / nm[2])))
  next
}

mode == "build" && match($0, /^\[ *[0-9]+%\] /) {
  p = substr($0, 2, RLENGTH - 3) + 0
  show(p, 100, sprintf("build: %d%%", p))
  next
}

mode == "build" {
  emit($0)
  next
}

# ctest from here on.
in_summary {
  emit($0)
  next
}

/^[0-9]+% tests passed, / {
  in_summary = 1
  in_failure = 0
  if (!last_blank) emit("")
  emit($0)
  next
}

/^ *Start +[0-9]+: / || /^Test project / || /^Internal ctest changing into directory/ {
  in_failure = 0
  next
}

match($0, /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /) {
  in_failure = 0
  head = $0
  sub(/^ */, "", head)
  split(head, nm, /[\/ ]/)
  done = nm[1] + 0
  total = nm[2] + 0
  if ($0 ~ / Passed +[0-9.]+ sec$/) {
    show(done, total, sprintf("tests: %d/%d run, %d failed", done, total, failed))
    next
  }
  failed++
  show(done, total, sprintf("tests: %d/%d run, %d failed", done, total, failed))
  emit($0)
  in_failure = 1
  next
}

in_failure {
  emit($0)
  next
}

# Anything else ctest says (errors before the first test, for instance) is kept.
/./ {
  emit($0)
}

END {
  clear_line()
}
