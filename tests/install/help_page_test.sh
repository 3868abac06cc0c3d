#!/usr/bin/env bash
# The help page generator on a small README: the sections asked for and
# nothing else, the Markdown the README uses, text escaped, and a section
# that is missing stops the build.
#
#   help_page_test.sh SOURCE_DIR
set -euo pipefail
SCRIPT=$1/dist/make_help.cmake
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "help page test: $*" >&2; exit 1; }

cat >"$WORK/README.md" <<'MD'
# Title

## Building

Not for users.

```sh
## not a heading
```

## Using

A **bold** start and `code that runs
over a line`; a <tag> & an [option].

- first item,
  continued
- second `item`

1. one
2. two

| option | meaning |
|---|---|
| `--a` | x < y; z |
| `--fit exact\|within` | one \| the other |

    indented \
      code

<!-- recipe: hidden -->
```yaml
key: "[v]" # semicolon;
```

### Sub

Last words.

## Testing

Not for users either.
MD

cmake -DREADME="$WORK/README.md" -DOUTPUT="$WORK/help.html" -DVERSION=9.8.7 \
  "-DSECTIONS=Using" -P "$SCRIPT" || fail "the generator failed"
html=$(cat "$WORK/help.html")
expect=(
  '<title>Pelorin 9.8.7 Help</title>'
  '<h2>Using</h2>'
  '<p>A <strong>bold</strong> start and <code>code that runs
over a line</code>; a &lt;tag&gt; &amp; an [option].</p>'
  '<ul>
<li>first item,
continued</li>
<li>second <code>item</code></li></ul>'
  '<ol>
<li>one</li>
<li>two</li></ol>'
  '<tr><th>option</th><th>meaning</th></tr>
<tr><td><code>--a</code></td><td>x &lt; y; z</td></tr>
<tr><td><code>--fit exact|within</code></td><td>one | the other</td></tr>'
  '<pre><code>indented \
  code
</code></pre>'
  '<pre><code>key: "[v]" # semicolon;
</code></pre>'
  '<h3>Sub</h3>
<p>Last words.</p>'
)
for fragment in "${expect[@]}"; do
  [[ $html == *"$fragment"* ]] || fail "missing: $fragment"$'\n'"in:"$'\n'"$html"
done
for absent in 'Not for users' 'not a heading' 'recipe' '<h2>Building' '<h2>Testing'; do
  [[ $html != *"$absent"* ]] || fail "should not hold: $absent"
done

# A section the README lacks is an error, and no page is left behind.
if cmake -DREADME="$WORK/README.md" -DOUTPUT="$WORK/other.html" -DVERSION=1 \
     "-DSECTIONS=Using|Renamed" -P "$SCRIPT" >/dev/null 2>&1; then
  fail "a missing section was not refused"
fi
[[ ! -e $WORK/other.html ]] || fail "a page was written for a missing section"
echo "help page test: passed"
