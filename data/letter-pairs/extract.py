#!/usr/bin/env python3
# Usage: msgunfmt CATALOGUE.mo | extract.py >> LANG.txt
#
# The translated strings (msgstr) of a catalogue decompiled by msgunfmt,
# those with Cyrillic letters, the catalogue's header left out.
import re
import sys

text = sys.stdin.read()
out = []; cur = None
for line in text.split('\n'):
    m = re.match(r'msgstr(\[\d+\])? "(.*)"$', line)
    if m:
        cur = [m.group(2)]; out.append(cur)
    elif line.startswith('"') and cur is not None:
        cur.append(line[1:-1])
    else:
        cur = None
for parts in out:
    s = ''.join(parts)
    if 'Project-Id-Version' in s: continue
    s = s.replace('\\n', '\n').replace('\\t', ' ').replace('\\"', '"').replace('\\\\', '\\').strip()
    if re.search('[\u0400-\u04ff]', s):
        sys.stdout.write(s + '\n')
