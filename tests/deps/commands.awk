# Prints the words of a shell script that stand where a command is named:
# at a line's start and after ; | & ( ) { } ` and quotes (the text a test
# types into a shell, or hands to sh -c, is a command line too), past
# assignments and the words that only run the next one. It names more than
# are run (a quoted message's first word), never fewer: a word that names no
# program on the machine is left out by the caller.
BEGIN { n = split("exec env then do else elif if while until time command nice sudo xargs timeout " \
                  "as_attacker as_user runuser -u -i --", w, " ")
        for (i = 1; i <= n; i++) skip[w[i]] = 1 }
/^[ \t]*#/ { next }
{
  line = $0
  sub(/(^|[ \t])# .*$/, "", line)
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
