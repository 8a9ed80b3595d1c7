# Prints the words of a shell script that stand where a command is named:
# at a line's start and after ; | & ( ) { } ` and quotes (the text a test
# types into a shell, or hands to sh -c, is a command line too), past
# assignments and the words that only run the next one. It names more than
# are run (a word after a closing quote), never fewer: a word that names no
# program on the machine is left out by the caller.
BEGIN { n = split("exec env then do else elif if while until time command nice sudo xargs timeout " \
                  "as_attacker as_user runuser -u -i --", w, " ")
        for (i = 1; i <= n; i++) skip[w[i]] = 1
        texts = "echo|printf|grep|sed|awk|fail|e2e_wait|e2e_wait_gone|e2e_expect|e2e_wait_line|e2e_wait_col|e2e_line_of|e2e_col_of" }
# The quoted text a command takes as text (a message, a pattern) names no
# program, but a $( in it runs one: only those are kept, as commands.
function texts_dropped(line,    out, q, arg, sub_, w) {
  out = ""
  while (match(line, "(^|[;|&({ \t])(" texts ")([ \t]+(-[-A-Za-z0-9]*|!))*[ \t]+(\"[^\"]*\"|'[^']*')")) {
    out = out substr(line, 1, RSTART - 1)
    q = substr(line, RSTART, RLENGTH)
    line = substr(line, RSTART + RLENGTH)
    arg = substr(q, match(q, /["'][^"']*["']$/))
    out = out substr(q, 1, length(q) - length(arg))
    if (arg ~ /^"/) {
      sub_ = arg
      while (match(sub_, /\$\([ \t]*[a-z][a-z0-9._+-]*/)) {
        w = substr(sub_, RSTART + 2, RLENGTH - 2)
        out = out " ; " w " ; "
        sub_ = substr(sub_, RSTART + RLENGTH)
      }
    }
    out = out " x "
  }
  return out line
}
/^[ \t]*#/ { next }
{
  line = $0
  sub(/(^|[ \t])# .*$/, "", line)
  line = texts_dropped(line)
  gsub(/\$\(|[;|&(){}`"'!]/, "\n", line)
  m = split(line, seg, "\n")
  for (s = 1; s <= m; s++) {
    k = split(seg[s], word, /[ \t]+/)
    for (j = 1; j <= k; j++) {
      x = word[j]
      if (x == "" || x in skip || x ~ /^[A-Za-z_][A-Za-z0-9_]*=/ || x ~ /^[0-9]+$/ && word[j - 1] == "timeout") continue
      if (word[j - 1] == "-u") continue  # runuser -u USER
      if (x ~ /^(\/[a-z0-9._+-]+)*\/?[a-z][a-z0-9._+-]*$/) print FILENAME ":" FNR ": " x
      break
    }
  }
}
